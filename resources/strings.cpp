// Texts of the module's own messages. Formats take their arguments in the order given.
#include "resources/strings.h"

namespace prodbase::resources {

std::string LoadStr(int id) {
    switch (id) {
    // Unit-of-measure conversion rows.
    case kMsg65520: return "原始单位不能和目的单位一致。";
    case kMsg65521: return "换算比例必须大于零";
    // Format: the text that did not convert.
    case kMsg65522: return "'%s' 不是有效的数值。";
    // Spec scope detail.
    case kMsg65523: return "缺省规格在明细中不存在。";
    default: return {};
    }
}

}  // namespace prodbase::resources
