// The module's own message strings, by resource id, and the texts its exports answer with.
#pragma once

#include <string>

namespace prodbase::resources {
// Resource ids of the module's own messages.
inline constexpr int kMsgSameFromAndToUom = 65520;   // unit converted to itself
inline constexpr int kMsgCvRateNotPositive = 65521;  // conversion ratio 0 or less
inline constexpr int kMsgNotAValidNumber = 65522;    // format: the text that did not convert
inline constexpr int kMsgDefaultSpecNotInDetail = 65523;
// The text of a message id; "" for an unknown id.
std::string LoadStr(int id);

// What every export other than Initialize answers before Initialize was called.
inline constexpr const char* kNotInitializedText = "模块尚未初始化：请先调用 Initialize。";
// What the window exports of windows still to come raise.
inline constexpr const char* kNotAvailableText = "该功能尚未提供。";
// What a window export that reports its own failures says when the failure has no text of its own.
inline constexpr const char* kOpenFailedText = "窗口无法打开。";
}  // namespace prodbase::resources
