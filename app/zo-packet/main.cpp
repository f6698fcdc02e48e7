// zo-packet: inspects and converts data packets.
//   zo-packet dump FILE        field definitions, then every row field by field with its state
//   zo-packet copy IN OUT      load into a dataset and write it back (change log included)
//   zo-packet delta IN OUT     write the pending changes of IN as a delta
//   zo-packet binary IN OUT    write IN (either form) as a binary packet
//   zo-packet xml IN OUT       write IN (either form) as an XML packet
//   zo-packet pack [-c] [-e]   stdin packed to stdout (default: compressed and encoded)
//   zo-packet unpack           stdin unpacked to stdout
// Every command reads both packet forms. Bad input: a message on stderr and exit status 1; a bad
// command line: exit status 2.
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/packet.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open '" + path + "'");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write '" + path + "'");
    f << text;
    if (!f.flush()) throw std::runtime_error("cannot write '" + path + "'");
}

std::string ReadStdin() {
    std::ios::sync_with_stdio(false);
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

const char* TypeName(zo::FieldType t) {
    switch (t) {
    case zo::FieldType::String: return "string";
    case zo::FieldType::FixedString: return "fixed string";
    case zo::FieldType::Integer: return "integer";
    case zo::FieldType::LargeInt: return "large integer";
    case zo::FieldType::Float: return "float";
    case zo::FieldType::Decimal: return "decimal";
    case zo::FieldType::Boolean: return "boolean";
    }
    return "?";
}

const char* StateName(int rs) {
    switch (rs) {
    case zo::rsNone: return "unchanged";
    case zo::rsOriginal: return "original of modified";
    case zo::rsDeleted: return "deleted";
    case zo::rsInserted: return "inserted";
    case zo::rsModified: return "modified";
    }
    return "?";
}

// Texts are quoted with C-style escapes so that NULL, empty text and blanks stay distinct.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

void Dump(const std::string& path) {
    zo::DataPacket p = zo::DataPacket::Parse(ReadFile(path));
    std::ostringstream o;
    o << "fields " << p.Fields.size() << "\n";
    for (size_t i = 0; i < p.Fields.size(); ++i) {
        const auto& f = p.Fields[i];
        o << "  " << (i + 1) << " " << f.Name << " " << TypeName(f.Type);
        if (f.Type == zo::FieldType::String || f.Type == zo::FieldType::FixedString) o << "(" << f.Size << ")";
        if (f.Type == zo::FieldType::Decimal) o << "(" << f.Precision << "," << f.Scale << ")";
        o << "\n";
    }
    o << "rows " << p.Rows.size() << "\n";
    for (size_t r = 0; r < p.Rows.size(); ++r) {
        const auto& row = p.Rows[r];
        o << "row " << (r + 1) << " " << StateName(row.RowState);
        if (!row.Token.empty()) o << " token " << row.Token;
        o << "\n";
        for (size_t i = 0; i < p.Fields.size(); ++i) {
            const zo::Value& v = row.Values[i];
            o << "  " << p.Fields[i].Name << " = ";
            if (v.IsNull()) o << "NULL";
            else if (v.Kind() == zo::ValueKind::String) o << Quote(v.AsString());
            else o << v.AsString();
            o << "\n";
        }
    }
    std::cout << o.str();
}

int Usage() {
    std::cerr << "usage: zo-packet dump FILE | copy IN OUT | delta IN OUT | binary IN OUT | xml IN OUT |"
                 " pack [-c] [-e] | unpack\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    try {
        if (cmd == "dump" && argc == 3) {
            Dump(argv[2]);
        } else if ((cmd == "copy" || cmd == "delta") && argc == 4) {
            zo::TZoClientDataSet ds;
            ds.SetXMLData(ReadFile(argv[2]));
            WriteFile(argv[3], cmd == "copy" ? ds.GetXMLData() : ds.GetXMLDelta());
        } else if ((cmd == "binary" || cmd == "xml") && argc == 4) {
            // Through DataPacket: values, row states, change log and row tokens as they stand.
            zo::DataPacket p = zo::DataPacket::Parse(ReadFile(argv[2]));
            WriteFile(argv[3], cmd == "binary" ? p.ToBinary() : p.ToXML());
        } else if (cmd == "pack") {
            zo::PackOptions o = 0;
            for (int i = 2; i < argc; ++i) {
                std::string a = argv[i];
                if (a == "-c") o |= zo::poCompress;
                else if (a == "-e") o |= zo::poEncode;
                else return Usage();
            }
            if (argc == 2) o = zo::poCompress | zo::poEncode;
            std::string packed = zo::ZoPack(ReadStdin(), o);
            std::fwrite(packed.data(), 1, packed.size(), stdout);
        } else if (cmd == "unpack" && argc == 2) {
            std::string text = ReadStdin();
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            std::string plain = zo::ZoUnpack(text);
            std::fwrite(plain.data(), 1, plain.size(), stdout);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "zo-packet: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
