/*
 * Moves packed rows between the windows' datasets and the server beans. A request is packed with
 * the session's options, the callback passed in makes the single bean call, and the answer is
 * unpacked into the target dataset. A read turns a refusal into an exception, while a save hands
 * the refusal back as false with its text. Both saves share Backfill, which pushes the server's
 * values through the form's update dataset once the bean has accepted.
 */
#include "host/forms/bean_calls.h"

#include "host/forms/window_rules.h"

namespace zo::bean_calls {

namespace {

// What a person is told when a bean's answer cannot be read (the data components' own texts
// are internal and English).
constexpr const char* kDamagedData = "服务器返回的数据无法读取。";
constexpr const char* kDamagedResult = "数据已保存，但服务器返回的结果无法读取，请刷新后再继续。";

// Unpacks a result delta and, when it holds rows, writes the server's values into `target`.
void Backfill(TZoUpdateDataSet& update, const std::string& packed, TZoClientDataSet& target,
              const std::string& caption) {
    // Only data errors are translated here; anything else raised while applying the delta passes
    // on unchanged.
    try {
        const std::string delta = ZoUnpack(packed);
        if (delta.empty()) return;
        update.SetXMLDelta(delta);
        update.BackfillDataSet(target);
    } catch (const EZoDataError&) {
        throw TUserException(kDamagedResult, caption);
    }
}

// Null counts as nothing pending. Only logged changes count, so callers post a row still being
// edited before they save.
bool Pending(const TZoClientDataSet* ds) { return ds && ds->ChangeCount() > 0; }

}  // namespace

std::string PackedConditions(const std::string& conditionXml) {
    return ZoPack(conditionXml, SysInfoObj->GetPackOptions());
}

void Read(TZoClientDataSet& target, const std::string& caption, const ReadCall& call) {
    TSysInfo& session = *SysInfoObj;
    std::string data, error;
    // The bean goes before the rows load: it lives for the one call.
    if (!call(session, SessionId(session), data, error)) throw TUserException(error, caption);
    try {
        target.SetXMLData(ZoUnpack(data));  // leaves the rows as they were when it raises
    } catch (const EZoDataError&) {
        throw TUserException(kDamagedData, caption);
    }
}

bool SaveOne(TFuncForm& form, TZoClientDataSet& ds, std::string& errorText, const SaveCall& call) {
    if (!Pending(&ds)) return true;
    TSysInfo& session = *SysInfoObj;
    const std::string delta = ZoPack(ds.GetXMLDelta(), session.GetPackOptions());
    std::string result;
    if (!call(session, SessionId(session), delta, result, errorText)) return false;
    // Opened only after the bean accepted, and closed by its destructor even when Backfill throws.
    TInternalUpdateScope scope(form);
    Backfill(form.GetUpdateDataSet(), result, ds, form.CaptionText());
    return true;
}

bool SaveTwo(TFuncForm& form, TZoClientDataSet* master, TZoClientDataSet* detail,
             std::string& errorText, const SaveTwoCall& call, Results masterResult,
             Results detailResult, EmptyDelta emptyDetail) {
    // One pending side is enough to send both, so the other side's delta may hold no changes.
    if (!Pending(master) && !Pending(detail)) return true;
    TSysInfo& session = *SysInfoObj;
    const PackOptions options = session.GetPackOptions();
    // A null master still sends a packed empty string, whereas a null detail follows emptyDetail.
    const std::string masterDelta = ZoPack(master ? master->GetXMLDelta() : std::string(), options);
    std::string detailDelta;
    if (detail) detailDelta = ZoPack(detail->GetXMLDelta(), options);
    else if (emptyDetail == EmptyDelta::Packed) detailDelta = ZoPack("", options);
    std::string masterOut, detailOut;
    if (!call(session, SessionId(session), masterDelta, detailDelta, masterOut, detailOut,
              errorText))
        return false;
    TInternalUpdateScope scope(form);
    // If the master's result cannot be read, the exception leaves the detail's result unapplied.
    if (master && masterResult == Results::Apply)
        Backfill(form.GetUpdateDataSet(), masterOut, *master, form.CaptionText());
    if (detail && detailResult == Results::Apply)
        Backfill(form.GetUpdateDataSet(), detailOut, *detail, form.CaptionText());
    return true;
}

}  // namespace zo::bean_calls

namespace zo {

std::int32_t MasterId(TZoClientDataSet* master, const std::string& idField) {
    if (!master || !master->Active() || master->IsEmpty()) return 0;
    const TZoField& id = master->FieldByName(idField);
    return id.IsNull() ? 0 : static_cast<std::int32_t>(id.AsInteger());
}

}  // namespace zo
