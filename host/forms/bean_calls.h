// The bean round trips of the windows: a list read and saved through a one-delta bean, the
// detail rows of a master row read through GetDetail, and master and detail saved together in
// one Save(S, Δm, Δd, Rm, Rd, E). Each call creates the bean by the class name its interface
// carries (I::ClassName), casts it, makes one call and lets it go.
//
// Reads raise TUserException(the bean's error text, caption) and leave the target dataset as it
// was. Saves return false with the bean's text in errorText and keep every change log; they
// call no bean when nothing is pending. Result deltas are applied under InternalUpdate.
// An answer that cannot be unpacked or read raises TUserException with a Chinese text and the
// caption (the target keeps its rows); after an accepted save that says the data was saved.
#pragma once

#include "host/forms/forms.h"
#include "host/session/bean_util.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zo {

namespace bean_calls {
// One read: (session, session id, out packed data, out error) -> the bean's Boolean.
using ReadCall = std::function<bool(TSysInfo&, const std::string&, std::string&, std::string&)>;
// One-delta save: (session, session id, packed delta, out result, error).
using SaveCall = std::function<bool(TSysInfo&, const std::string&, const std::string&, std::string&,
                                    std::string&)>;
// Two-delta save: (session, session id, Δm, Δd, out Rm, out Rd, error).
using SaveTwoCall =
    std::function<bool(TSysInfo&, const std::string&, const std::string&, const std::string&,
                       std::string&, std::string&, std::string&)>;

// The read every Read... function makes; also for entity-specific reads (GetByID):
//     bean_calls::Read(cdsMain, CaptionText(), [&](TSysInfo& s, const std::string& sid,
//                                                  std::string& d, std::string& e) {
//         return CreateBean<IProdMttBean>(s)->GetByID(sid, id, 0, d, e);
//     });
void Read(TZoClientDataSet& target, const std::string& caption, const ReadCall& call);
std::string PackedConditions(const std::string& conditionXml);
bool SaveOne(TFuncForm& form, TZoClientDataSet& ds, std::string& errorText, const SaveCall& call);
enum class Results { Apply, Ignore };
enum class EmptyDelta { Packed, Unpacked };
bool SaveTwo(TFuncForm& form, TZoClientDataSet* master, TZoClientDataSet* detail,
             std::string& errorText, const SaveTwoCall& call, Results masterResult,
             Results detailResult, EmptyDelta emptyDetail);
}  // namespace bean_calls

// --- lists saved with one delta (GetList / Save(S, Δ, R, E)) ---------------------------------

// Packs `conditionXml`, calls I::GetList and loads the unpacked rows into `target` (SetXMLData:
// every row is replaced). On false raises TUserException(error, caption); `target` keeps its rows.
template <class I>
void ReadList(const std::string& conditionXml, TZoClientDataSet& target,
              const std::string& caption) {
    const std::string conditions = bean_calls::PackedConditions(conditionXml);
    bean_calls::Read(target, caption,
                     [&](TSysInfo& s, const std::string& sid, std::string& d, std::string& e) {
                         return CreateBean<I>(s)->GetList(sid, conditions, d, e);
                     });
}

// ReadList for a list window: its ConditionTable into its cdsMain, raising with its caption.
template <class I>
void ReadList(TBrowseForm& form) {
    ReadList<I>(form.ConditionTable.GetXML(), form.cdsMain, form.CaptionText());
}

// Saves the pending changes of `ds` with I::Save. No pending change: true, no bean call.
// Refused: false, errorText holds the bean's text, `ds` keeps its change log. Accepted: a
// non-empty result delta goes through form.GetUpdateDataSet() into `ds` (BackfillDataSet),
// with form.InternalUpdate set meanwhile; true.
template <class I>
bool SaveList(TFuncForm& form, TZoClientDataSet& ds, std::string& errorText) {
    return bean_calls::SaveOne(
        form, ds, errorText,
        [](TSysInfo& s, const std::string& sid, const std::string& delta, std::string& r,
           std::string& e) { return CreateBean<I>(s)->Save(sid, delta, r, e); });
}

// SaveList of a list window's cdsMain.
template <class I>
bool SaveList(TBrowseForm& form, std::string& errorText) {
    return SaveList<I>(form, form.cdsMain, errorText);
}

// --- master-detail beans (GetList / GetDetail / Save(S, Δm, Δd, Rm, Rd, E)) --------------------
// I is any interface shaped like IMasterDetailBean.

// The master row's id read as a 32-bit integer: 0 when `master` is null, closed or empty, or
// the field is null (a new row asks for the details of 0).
std::int32_t MasterId(TZoClientDataSet* master, const std::string& idField);

// Calls I::GetDetail(S, masterId) and loads the unpacked rows into `target`. On false raises
// TUserException(error, form's caption); `target` keeps its rows.
template <class I>
void ReadDetail(TAncestorForm& form, std::int32_t masterId, TZoClientDataSet& target) {
    bean_calls::Read(target, form.CaptionText(),
                     [&](TSysInfo& s, const std::string& sid, std::string& d, std::string& e) {
                         return CreateBean<I>(s)->GetDetail(sid, masterId, d, e);
                     });
}

// A detail window's save: the master dataset (form.MasterDataSet()) and `detail` in one
// I::Save. Neither pending: true, no bean call. Refused: false with the bean's text, both
// change logs kept, nothing applied. Accepted: non-empty result deltas are back-filled, the
// master's first, then the detail's, under InternalUpdate; true.
template <class I>
bool SaveMasterDetail(TDetailForm& form, TZoClientDataSet& detail, std::string& errorText) {
    return bean_calls::SaveTwo(
        form, form.MasterDataSet(), &detail, errorText,
        [](TSysInfo& s, const std::string& sid, const std::string& dm, const std::string& dd,
           std::string& rm, std::string& rd,
           std::string& e) { return CreateBean<I>(s)->Save(sid, dm, dd, rm, rd, e); },
        bean_calls::Results::Apply, bean_calls::Results::Apply, bean_calls::EmptyDelta::Packed);
}

// What a list of master rows does with the master result delta of its save.
enum class MasterResult { Backfill, Ignore };
// What it sends as the (empty) detail delta: ZoPack("") or "" as it stands.
enum class EmptyDetail { Packed, Unpacked };

// A master list's own save (rows deleted or edited in the list) through a master-detail bean:
// cdsMain's delta as Δm, an empty detail delta. No pending change: true, no bean call.
// Refused: false with the bean's text, the change log kept. Accepted: the master result delta
// is back-filled into cdsMain or ignored as `result` says; the detail result is never used.
template <class I>
bool SaveMasterRows(TBrowseForm& form, std::string& errorText, MasterResult result,
                    EmptyDetail emptyDetail = EmptyDetail::Packed) {
    return bean_calls::SaveTwo(
        form, &form.cdsMain, nullptr, errorText,
        [](TSysInfo& s, const std::string& sid, const std::string& dm, const std::string& dd,
           std::string& rm, std::string& rd,
           std::string& e) { return CreateBean<I>(s)->Save(sid, dm, dd, rm, rd, e); },
        result == MasterResult::Backfill ? bean_calls::Results::Apply : bean_calls::Results::Ignore,
        bean_calls::Results::Ignore,
        emptyDetail == EmptyDetail::Packed ? bean_calls::EmptyDelta::Packed
                                           : bean_calls::EmptyDelta::Unpacked);
}

}  // namespace zo
