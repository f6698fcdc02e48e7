// The spreadsheet readers beside the writers: a file's first sheet as rows of text cells, for
// import. No Qt. Every cell comes out as the text a person sees in it: numbers in plain decimal
// or exponent form (ParseNumber reads both), booleans "TRUE"/"FALSE", dates and times as
// "2026-01-31" / "2026-01-31 08:30:00", an empty cell as "". A merged range gives its value to
// every cell it covers, so a master's number merged over its lines repeats on each of them.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace zo {

struct SheetRows {
    std::vector<std::vector<std::string>> Rows;  // Rows[0] is the header row when there is one
};

// A file that cannot be read or is not what its name says; the message names the file and is
// shown as it stands.
class ImportReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first worksheet of an .xlsx workbook (the container through minizip, its parts through
// pugixml). Shared and inline strings, numbers, booleans, errors as their text.
SheetRows ReadXlsx(const std::string& path);

// CSV: UTF-8 with or without a byte-order mark, else GB18030 (what a spreadsheet on a Chinese
// desktop saves); RFC 4180 quoting, CRLF or LF. A quoted field that WriteCsv guarded against
// formulas ("'=1+1") comes back without the guard.
SheetRows ReadCsv(const std::string& path);
// The same on text already in memory (the clipboard, tests).
SheetRows ParseCsv(const std::string& bytes);

}  // namespace zo
