// ReadXlsx: workbook.xml names the first sheet, its relationship the part that holds it; shared
// strings and the cell styles (to tell a date from a number) are read once, then the sheet's
// cells are laid into rows by their references.
#include "host/export/sheet_reader.h"

#include <minizip/unzip.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace zo {

namespace {

// A part of a workbook larger than this is refused, so a crafted file cannot exhaust memory
// (a sheet of a million rows of ten columns is about 150 MiB).
constexpr uLong kMaxPart = 256ul * 1024 * 1024;
// Cells a merged range may copy its value into, over all ranges of the sheet.
constexpr long kMaxMergedCells = 4'000'000;
// Cell slots the rows may hold, empty ones between cells included: a few bytes of XML can
// place a cell in the last of 16,384 columns.
constexpr size_t kMaxSlots = 16u << 20;
// The most cells a row is sized for before it is read: a dimension is only a hint.
constexpr size_t kMaxReservedWidth = 256;

class Zip {
public:
    explicit Zip(const std::string& path) : path_(path), z_(unzOpen64(path.c_str())) {
        if (!z_) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) throw ImportReadError("无法读取文件 " + path + "。");
            std::fclose(f);
            throw Bad();
        }
    }
    ~Zip() { unzClose(z_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    ImportReadError Bad() const {
        return ImportReadError("文件 " + path_ + " 不是有效的 Excel 工作簿（.xlsx）。");
    }
    // The part's bytes; false when the workbook has no such part.
    bool Read(const std::string& name, std::string& out) {
        if (unzLocateFile(z_, name.c_str(), 0) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(z_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw Bad();
        if (info.uncompressed_size > kMaxPart) throw Bad();
        if (unzOpenCurrentFile(z_) != UNZ_OK) throw Bad();
        out.assign(size_t(info.uncompressed_size), '\0');
        size_t got = 0;
        for (;;) {
            if (got == out.size())
                out.resize(std::min<size_t>(out.size() * 2 + 4096, kMaxPart + 1));
            const int n = unzReadCurrentFile(z_, out.data() + got, unsigned(out.size() - got));
            if (n < 0 || got + size_t(n) > kMaxPart) {
                unzCloseCurrentFile(z_);
                throw Bad();
            }
            if (n == 0) break;
            got += size_t(n);
        }
        out.resize(got);
        if (unzCloseCurrentFile(z_) != UNZ_OK) throw Bad();  // CRC mismatch
        return true;
    }

private:
    std::string path_;
    unzFile z_;
};

// Parsed in place: the text is the document's storage and must outlive it.
pugi::xml_document Parse(Zip& zip, std::string& text) {
    pugi::xml_document doc;
    // Line ends and blanks in values stay as written; nothing the parts hold needs pugixml's
    // normalising.
    constexpr unsigned options =
        pugi::parse_default & ~pugi::parse_eol & ~pugi::parse_wconv_attribute;
    if (!doc.load_buffer_inplace(text.data(), text.size(), options, pugi::encoding_utf8))
        throw zip.Bad();
    return doc;
}

// Local names: writers differ in the namespace prefixes they use (most use none).
bool Is(const pugi::xml_node& n, const char* local) {
    const char* name = n.name();
    if (std::strcmp(name, local) == 0) return true;
    const char* colon = std::strrchr(name, ':');
    return colon && std::strcmp(colon + 1, local) == 0;
}
pugi::xml_node Child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c : n.children())
        if (Is(c, local)) return c;
    return {};
}

// The text of a shared or inline string: its <t>, or its runs' <t>s; phonetic hints left out.
std::string StringItem(const pugi::xml_node& si) {
    std::string out;
    for (pugi::xml_node c : si.children()) {
        if (Is(c, "t")) out += c.text().get();
        else if (Is(c, "r")) out += Child(c, "t").text().get();
    }
    return out;
}

std::string Resolve(const std::string& base, const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string dir = base.substr(0, base.rfind('/') + 1), t = target;
    while (t.rfind("../", 0) == 0) {
        t.erase(0, 3);
        if (!dir.empty()) dir.erase(dir.rfind('/', dir.size() - 2) + 1);
    }
    return dir + t;
}

// Whether a number format shows a date or a time: the built-in ids, or a code with date or time
// letters outside quotes and brackets.
bool IsDateFormat(int id, const std::string& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    if (code.empty()) return false;
    bool quote = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') quote = !quote;
        else if (quote) continue;
        else if (c == '\\') ++i;
        else if (c == '[') bracket = true;
        else if (c == ']') bracket = false;
        else if (!bracket && std::strchr("ymdhsYMDHS", c)) return true;
    }
    return false;
}

std::string DateText(double serial) {
    // Serial days from 1899-12-30 (the 1900 system as every writer now stores it).
    double whole = std::floor(serial);
    long seconds = std::lround((serial - whole) * 86400.0);
    if (seconds >= 86400) whole += 1, seconds -= 86400;
    long z = long(whole) - 25569 + 719468;  // days since 1970-01-01, then the civil algorithm
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buf[96];
    if (seconds == 0) std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
    else
        std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", y, m, d,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    // A time of day alone (serial below 1) shows as the time.
    return whole == 0 && seconds != 0 ? std::string(buf + 11) : std::string(buf);
}

// "BC12" -> column 54 (0-based), row 11 (0-based); false when it is no cell reference.
bool CellRef(const char* r, int& col, int& row) {
    col = 0;
    int letters = 0;
    for (; *r >= 'A' && *r <= 'Z'; ++r, ++letters) col = col * 26 + (*r - 'A' + 1);
    if (letters == 0 || letters > 3 || *r < '1' || *r > '9') return false;
    long n = 0;
    for (; *r >= '0' && *r <= '9'; ++r) {
        n = n * 10 + (*r - '0');
        if (n > 1048576) return false;
    }
    if (*r) return false;
    col -= 1;
    row = int(n - 1);
    return true;
}

}  // namespace

SheetRows ReadXlsx(const std::string& path) {
    Zip zip(path);
    std::string text, relsText, strings, styles, sheetText;  // each document's storage
    if (!zip.Read("xl/workbook.xml", text)) throw zip.Bad();
    pugi::xml_document wb = Parse(zip, text);
    pugi::xml_node sheet = Child(Child(Child(wb, "workbook"), "sheets"), "sheet");
    if (!sheet) throw zip.Bad();
    std::string rid;
    for (pugi::xml_attribute a : sheet.attributes()) {
        const char* colon = std::strrchr(a.name(), ':');
        if (colon && std::strcmp(colon + 1, "id") == 0) rid = a.value();
    }
    std::string sheetPart = "xl/worksheets/sheet1.xml";
    if (zip.Read("xl/_rels/workbook.xml.rels", relsText)) {
        pugi::xml_document rels = Parse(zip, relsText);
        for (pugi::xml_node r : Child(rels, "Relationships").children())
            if (rid == r.attribute("Id").value())
                sheetPart = Resolve("xl/workbook.xml", r.attribute("Target").value());
    }

    std::vector<std::string> shared;
    if (zip.Read("xl/sharedStrings.xml", strings)) {
        pugi::xml_document sst = Parse(zip, strings);
        for (pugi::xml_node si : Child(sst, "sst").children())
            if (Is(si, "si")) shared.push_back(StringItem(si));
    }
    std::vector<bool> dateStyle;  // by cell style index
    if (zip.Read("xl/styles.xml", styles)) {
        pugi::xml_document st = Parse(zip, styles);
        pugi::xml_node ss = Child(st, "styleSheet");
        std::map<int, std::string> codes;
        for (pugi::xml_node f : Child(ss, "numFmts").children())
            codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
        for (pugi::xml_node xf : Child(ss, "cellXfs").children()) {
            const int id = xf.attribute("numFmtId").as_int();
            auto it = codes.find(id);
            dateStyle.push_back(IsDateFormat(id, it == codes.end() ? std::string() : it->second));
        }
    }

    if (!zip.Read(sheetPart, sheetText)) throw zip.Bad();
    pugi::xml_document ws = Parse(zip, sheetText);
    pugi::xml_node root = Child(ws, "worksheet");
    SheetRows out;
    // Rows and their cells are sized once from what the sheet's dimension and the widest row
    // so far say, not grown cell by cell.
    size_t width = 0;
    if (const std::string dim = Child(root, "dimension").attribute("ref").value(); !dim.empty()) {
        int c1, r1, c2 = 0, r2 = 0;
        const size_t colon = dim.find(':');
        if (colon != std::string::npos && CellRef(dim.substr(0, colon).c_str(), c1, r1) &&
            CellRef(dim.substr(colon + 1).c_str(), c2, r2) && r2 >= 0 && c2 >= 0) {
            out.Rows.reserve(std::min(size_t(r2) + 1, size_t(1) << 20));
            width = std::min(size_t(c2) + 1, kMaxReservedWidth);
        }
    }
    size_t slots = 0;
    auto put = [&](int row, int col, std::string v) {
        if (size_t(row) >= out.Rows.size()) out.Rows.resize(size_t(row) + 1);
        auto& r = out.Rows[size_t(row)];
        if (size_t(col) >= r.size()) {
            slots += size_t(col) + 1 - r.size();
            if (slots > kMaxSlots) throw zip.Bad();
            if (r.empty()) r.reserve(std::max(width, size_t(col) + 1));
            r.resize(size_t(col) + 1);
            width = std::min(std::max(width, r.size()), kMaxReservedWidth);
        }
        r[size_t(col)] = std::move(v);
    };
    int rowIndex = -1;
    for (pugi::xml_node rowNode : Child(root, "sheetData").children()) {
        if (!Is(rowNode, "row")) continue;
        const int r = rowNode.attribute("r").as_int(0);
        rowIndex = r > 0 ? r - 1 : rowIndex + 1;
        if (rowIndex > 1048575) throw zip.Bad();
        int colIndex = -1;
        for (pugi::xml_node c : rowNode.children()) {
            if (!Is(c, "c")) continue;
            int col = colIndex + 1, row = rowIndex;
            // One pass over the cell's attributes and children: a sheet has millions of them.
            std::string_view type;
            size_t style = 0;
            for (pugi::xml_attribute a : c.attributes()) {
                const char* n = a.name();
                if (n[0] == 'r' && !n[1]) {
                    if (!CellRef(a.value(), col, row)) throw zip.Bad();
                } else if (n[0] == 't' && !n[1]) {
                    type = a.value();
                } else if (n[0] == 's' && !n[1]) {
                    style = a.as_uint(0);
                }
            }
            colIndex = col;
            const char* v = "";
            pugi::xml_node inlineNode;
            for (pugi::xml_node k : c.children()) {
                if (Is(k, "v")) v = k.text().get();
                else if (Is(k, "is")) inlineNode = k;
            }
            std::string value;
            if (type == "s") {
                const long i = std::strtol(v, nullptr, 10);
                if (*v && (i < 0 || size_t(i) >= shared.size())) throw zip.Bad();
                if (*v) value = shared[size_t(i)];
            } else if (type == "inlineStr") {
                value = StringItem(inlineNode);
            } else if (type == "b") {
                value = *v ? (std::strcmp(v, "0") == 0 ? "FALSE" : "TRUE") : "";
            } else if (type == "str" || type == "e" || type == "d") {
                value = v;
            } else if (*v) {
                const size_t s = style;
                double d = 0;
                const auto [end, ec] = std::from_chars(v, v + std::strlen(v), d);
                if (s < dateStyle.size() && dateStyle[s] && ec == std::errc() && *end == 0 &&
                    d >= 0 && d < 2958466)
                    value = DateText(d);
                else value = v;  // the stored text: exact, as ParseNumber reads it
            }
            if (!value.empty()) put(row, col, std::move(value));
        }
    }
    // A merged range shows its first cell's value over the whole range.
    long merged = 0;
    for (pugi::xml_node m : Child(root, "mergeCells").children()) {
        const std::string ref = m.attribute("ref").value();
        const size_t colon = ref.find(':');
        int c1, r1, c2, r2;
        if (colon == std::string::npos || !CellRef(ref.substr(0, colon).c_str(), c1, r1) ||
            !CellRef(ref.substr(colon + 1).c_str(), c2, r2) || c2 < c1 || r2 < r1)
            continue;
        if (size_t(r1) >= out.Rows.size() || size_t(c1) >= out.Rows[size_t(r1)].size()) continue;
        merged += long(r2 - r1 + 1) * (c2 - c1 + 1);
        if (merged > kMaxMergedCells) throw zip.Bad();
        const std::string v = out.Rows[size_t(r1)][size_t(c1)];
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                if (r != r1 || c != c1) put(r, c, v);
    }
    return out;
}

}  // namespace zo
