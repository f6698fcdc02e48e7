// INI file store and server-kept store.
#include "host/session/settings_stores.h"

#include "host/data/utf8.h"
#include "host/session/bean_util.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zo {
namespace {

std::string Trim(const std::string& s) {
    // The second loop stops at b, so a string of blanks gives "" and not a negative length.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A-Z are folded, independent of locale; the bytes of multi-byte UTF-8 characters
        // must match exactly.
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The forbidden characters are those that would make a line read back differently. A key "[a" with
// the value "b]" would be saved as "[a=b]", which Load takes for a section header.
void CheckName(const std::string& name, const char* what, const char* forbidden) {
    if (Trim(name).empty() || HasLineBreak(name) ||
        name.find_first_of(forbidden) != std::string::npos)
        throw std::invalid_argument(std::string("INI ") + what + " name not storable: " + name);
}

}  // namespace

TZoIniSettingsStore::TZoIniSettingsStore(std::string path) : path_(std::move(path)) { Load(); }

void TZoIniSettingsStore::Load() {
    lines_.clear();
    std::ifstream file(path_, std::ios::binary);
    if (!file) return;
    std::stringstream in;
    in << file.rdbuf();
    // A file that is not text (another program's data, random bytes) is refused rather than
    // read as no settings; a later write would otherwise replace it.
    const std::string all = in.str();
    // A NUL byte is valid UTF-8, so it needs its own search. Offsets count from 0, while the
    // message counts bytes from 1.
    size_t bad = Utf8ErrorOffset(all);
    if (bad == std::string::npos) bad = all.find('\0');
    if (bad != std::string::npos)
        throw std::runtime_error("设置文件“" + path_ + "”不是 UTF-8 文本（第 " +
                                 std::to_string(bad + 1) + " 个字节），未读取。");
    std::string text;
    bool first = true;
    while (std::getline(in, text)) {
        // With a byte order mark left in place, a header on the first line would not start with
        // "[" and its section would be lost. Save does not write the mark back.
        if (first && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        first = false;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line line{text, "", "", false};
        std::string t = Trim(text);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            line.Section = true;
            line.Key = Trim(t.substr(1, t.size() - 2));
        } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
            auto eq = t.find('=');
            // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". A line such
            // as "=x" gets no key: lookups skip it, but its Text is still saved.
            if (eq != std::string::npos && eq > 0) {
                line.Key = Trim(t.substr(0, eq));
                line.Value = Trim(t.substr(eq + 1));
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::string TZoIniSettingsStore::ReadString(const std::string& section, const std::string& key,
                                            const std::string& defaultValue) {
    // Keys above the first header never match. If a name occurs twice, the first match wins.
    bool inSection = false;
    for (const Line& line : lines_) {
        if (line.Section) {
            inSection = SameName(line.Key, Trim(section));
        } else if (inSection && !line.Key.empty() && SameName(line.Key, Trim(key))) {
            return line.Value;
        }
    }
    return defaultValue;
}

void TZoIniSettingsStore::WriteString(const std::string& section, const std::string& key,
                                      const std::string& value) {
    // All checks come before Load and before any change, so refused input leaves both the file and
    // lines_ as they were.
    CheckName(section, "section", "]");
    CheckName(key, "key", "=[");
    if (HasLineBreak(value)) throw std::invalid_argument("INI value not storable: line break");
    if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value) ||
        value.find('\0') != std::string::npos)
        throw std::invalid_argument("INI text not storable: not UTF-8 text");
    const std::string s = Trim(section), k = Trim(key), v = Trim(value);
    // The file is rewritten whole: start from what is in it now, so that what another store or
    // process wrote since this one read it is kept.
    Load();

    int sectionAt = -1;
    for (int i = 0; i < int(lines_.size()) && sectionAt < 0; ++i)
        if (lines_[i].Section && SameName(lines_[i].Key, s)) sectionAt = i;
    // sectionEnd is one past the section's last line: the index of the next header, or the line
    // count if none follows.
    int sectionEnd = int(lines_.size()), keyAt = -1;
    if (sectionAt >= 0) {
        for (int i = sectionAt + 1; i < int(lines_.size()); ++i) {
            if (lines_[i].Section) {
                sectionEnd = i;
                break;
            }
            if (keyAt < 0 && !lines_[i].Key.empty() && SameName(lines_[i].Key, k)) keyAt = i;
        }
    }
    Line entry{k + "=" + v, k, v, false};
    if (keyAt >= 0) {
        // The whole line is replaced, so it takes the caller's spelling of the key and loses any
        // spacing around "=".
        lines_[keyAt] = entry;
    } else if (sectionAt >= 0) {
        // After the section's last non-blank line, so blank separators stay between sections.
        int end = sectionEnd;
        while (end > sectionAt + 1 && Trim(lines_[end - 1].Text).empty()) --end;
        // For the lines "[A]", "x=1", "" and "[B]", sectionEnd is 3 and end steps back to 2, so a
        // new key of A lands right after "x=1" and the blank line still precedes "[B]".
        lines_.insert(lines_.begin() + end, entry);
    } else {
        if (!lines_.empty() && !Trim(lines_.back().Text).empty()) lines_.push_back(Line{});
        lines_.push_back(Line{"[" + s + "]", s, "", true});
        lines_.push_back(entry);
    }
    Save();
}

void TZoIniSettingsStore::Save() const {
    std::ostringstream out;
    for (const Line& line : lines_) out << line.Text << '\n';
    const std::string tmp = path_ + ".tmp";
    {
        // The inner block closes the stream before the rename. The flush comes before the second
        // check so that a failed write of buffered data is noticed while the old file is still in
        // place.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("cannot write settings file " + tmp);
        f << out.str();
        f.flush();
        if (!f) throw std::runtime_error("cannot write settings file " + tmp);
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot replace settings file " + path_);
    }
}

std::string TZoServerSettingsStore::ReadString(const std::string& section, const std::string& key,
                                               const std::string& defaultValue) {
    std::string value, error;
    bool found = false;
    auto bean = CreateBean<ISysBean>(session_);
    // found separates a setting stored as empty text, which is returned as such, from one that
    // does not exist, which gives the default. The error text of a failed read is dropped.
    if (!bean->ReadSetting(SessionId(session_), section, key, value, found, error) || !found)
        return defaultValue;
    return value;
}

void TZoServerSettingsStore::WriteString(const std::string& section, const std::string& key,
                                         const std::string& value) {
    std::string error;
    auto bean = CreateBean<ISysBean>(session_);
    if (!bean->WriteSetting(SessionId(session_), section, key, value, error))
        throw TUserException(error);
}

}  // namespace zo
