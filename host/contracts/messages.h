// Messages that the module checks on the client and the bean server checks again on save: one
// text each, so that a person reads the same words whichever side refuses.
#pragma once

namespace zo::Messages {

// Unit-of-measure conversion rows.
inline constexpr const char* SameFromAndToUom = "原始单位不能和目的单位一致。";
inline constexpr const char* CvRateNotPositive = "换算比例必须大于零。";

}  // namespace zo::Messages
