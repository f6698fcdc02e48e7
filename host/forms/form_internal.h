// Internal to the forms library: the messages the forms ask with and condition tree copies.
#pragma once

#include "host/data/condition.h"

#include <string>

namespace zo::form_detail {

inline constexpr const char* kMsgSaveChanges = "数据已修改，是否保存？";
inline constexpr const char* kMsgDiscard = "确定要放弃所有未保存的修改吗？";
inline constexpr const char* kMsgDelete = "确定要删除当前记录吗？";
// The deletion question, naming the lines that go with the record when it has any.
inline std::string DeleteQuestion(int lines) {
    if (lines <= 0) return kMsgDelete;
    return "确定要删除当前记录及其 " + std::to_string(lines) + " 条明细吗？";
}
inline constexpr const char* kMsgSaveFailed = "保存失败。";
inline constexpr const char* kMsgNoView = "您没有查看此功能的权限。";

// Appends from's nodes (leaves with their values, groups) under to's root.
void AppendTree(const TZoConditionTree& from, TZoConditionTree& to);
// A copy of from: its nodes and its sort order.
TZoConditionTree CopyTree(const TZoConditionTree& from);

}  // namespace zo::form_detail
