// Texts of the module's own messages. Formats take their arguments in the order given. The bean
// server checks the conversion rows again and refuses them with the same shared texts.
#include "resources/strings.h"

#include "host/contracts/messages.h"

namespace prodbase::resources {

std::string LoadStr(int id) {
    switch (id) {
    // Unit-of-measure conversion rows.
    case kMsgSameFromAndToUom: return zo::Messages::SameFromAndToUom;
    case kMsgCvRateNotPositive: return zo::Messages::CvRateNotPositive;
    // Format: the text that did not convert.
    case kMsgNotAValidNumber: return "'%s' 不是有效的数值。";
    // Spec scope detail.
    case kMsgDefaultSpecNotInDetail: return "缺省规格在明细中不存在。";
    default: return {};
    }
}

}  // namespace prodbase::resources
