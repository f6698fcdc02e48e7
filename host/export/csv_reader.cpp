// ReadCsv: the text is made UTF-8 first (a BOM dropped, GB18030 converted through ICU), then
// split by RFC 4180: a quoted field may hold commas, doubled quotes and line breaks.
#include "host/data/utf8.h"
#include "host/export/export_table.h"
#include "host/export/sheet_reader.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <fstream>

namespace zo {

namespace {

// Empty when the bytes are not GB18030 either: the converter stops at the first bad sequence
// instead of putting a substitute in its place.
std::string FromGb18030(const std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("GB18030", &status);
    if (U_FAILURE(status)) return {};
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string wide(bytes.size() + 1, u'\0');  // never more UTF-16 units than bytes
    const int32_t n = ucnv_toUChars(conv, wide.data(), int32_t(wide.size()), bytes.data(),
                                    int32_t(bytes.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) return {};
    std::string out(size_t(n) * 3 + 1, '\0');
    int32_t len = 0;
    u_strToUTF8(out.data(), int32_t(out.size()), &len, wide.data(), n, &status);
    if (U_FAILURE(status)) return {};
    out.resize(size_t(len));
    return out;
}

}  // namespace

SheetRows ParseCsv(const std::string& raw) {
    std::string converted;
    const std::string* text = &raw;
    size_t start = 0;
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    else if (!IsValidUtf8(raw)) {
        converted = FromGb18030(raw);
        if (converted.empty() || !IsValidUtf8(converted))
            throw ImportReadError("文件的编码无法识别：既不是 UTF-8，也不是 GB18030。");
        text = &converted;
    }
    const std::string& s = *text;
    SheetRows out;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, wasQuoted = false, any = false;
    auto endField = [&] {
        // WriteCsv guards a formula-like text with an apostrophe inside quotes: undo exactly that.
        if (wasQuoted && field.size() > 1 && field[0] == '\'' &&
            LooksLikeFormula(std::string_view(field).substr(1)))
            field.erase(0, 1);
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    // Sized up front: a line per row, as many fields as the row before.
    out.Rows.reserve(size_t(std::count(s.begin() + long(start), s.end(), '\n')) + 1);
    auto endRow = [&] {
        endField();
        const size_t width = row.size();
        out.Rows.push_back(std::move(row));
        row = {};
        row.reserve(width);
        any = false;
    };
    for (size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < s.size() && s[i + 1] == '"') field += '"', ++i;
                else quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = any = true;
        } else if (c != ',' && c != '\r' && c != '\n' && c != '"') {
            // The plain run of an unquoted field at once.
            size_t e = i + 1;
            while (e < s.size() && s[e] != ',' && s[e] != '\r' && s[e] != '\n' && s[e] != '"') ++e;
            field.append(s, i, e - i);
            any = true;
            i = e - 1;
        } else if (c == ',') {
            endField();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            endRow();
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted) throw ImportReadError("CSV 文件的引号不成对：最后一个字段缺少结束的引号。");
    if (any || !field.empty() || !row.empty()) endRow();
    return out;
}

SheetRows ReadCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw ImportReadError("无法读取文件 " + path + "。");
    std::string bytes(size_t(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), std::streamsize(bytes.size())))
        throw ImportReadError("无法读取文件 " + path + "。");
    try {
        return ParseCsv(bytes);
    } catch (const ImportReadError& e) {
        throw ImportReadError(path + "：" + e.what());
    }
}

}  // namespace zo
