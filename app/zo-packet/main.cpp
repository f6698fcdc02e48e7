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
#include "app/common/version.h"
#include "host/data/dataset.h"
#include "host/data/pack.h"
#include "host/data/packet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Read and written with one system call per block of the whole text: a stream would copy a
// large packet once more on its way through.
std::string ReadFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("“" + path + "”是一个文件夹，不是文件");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("无法打开“" + path + "”");
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_size > 0) text.resize(size_t(st.st_size));
    size_t got = 0;
    char more[1 << 16];
    while (ok) {
        // Past the size the file had (it grew, or it tells none) through a block of its own,
        // so that a file read whole is not copied into a larger text for the end-of-file read.
        const bool full = got == text.size();
        const ssize_t n =
            full ? ::read(fd, more, sizeof more) : ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (full) text.append(more, size_t(n));
        got += size_t(n);
    }
    ::close(fd);
    if (!ok) throw std::runtime_error("无法读取“" + path + "”");
    text.resize(got);
    return text;
}

// Through a temporary file and a rename: a write that fails (a full disk) leaves OUT as it was.
void WriteFile(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("无法写入“" + path + "”");
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw std::runtime_error("无法写入“" + path + "”");
    }
}

std::string ReadStdin() {
    std::ios::sync_with_stdio(false);
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

const char* TypeName(zo::FieldType t) {
    switch (t) {
    case zo::FieldType::String: return "字符串";
    case zo::FieldType::FixedString: return "定长字符串";
    case zo::FieldType::Integer: return "整数";
    case zo::FieldType::LargeInt: return "长整数";
    case zo::FieldType::Float: return "浮点数";
    case zo::FieldType::Decimal: return "定点小数";
    case zo::FieldType::Boolean: return "布尔";
    }
    return "?";
}

const char* StateName(int rs) {
    switch (rs) {
    case zo::rsNone: return "未修改";
    case zo::rsOriginal: return "修改前";
    case zo::rsDeleted: return "已删除";
    case zo::rsInserted: return "新增";
    case zo::rsModified: return "修改后";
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
    // Written out as it grows: the text of a large packet's dump is several times its size.
    std::string o;
    auto flush = [&] {
        std::fwrite(o.data(), 1, o.size(), stdout);
        o.clear();
    };
    auto num = [](size_t n) { return std::to_string(n); };
    o += "共 " + num(p.Fields.size()) + " 个字段\n";
    for (size_t i = 0; i < p.Fields.size(); ++i) {
        const auto& f = p.Fields[i];
        o += "  " + num(i + 1) + " " + f.Name + " " + TypeName(f.Type);
        if (f.Type == zo::FieldType::String || f.Type == zo::FieldType::FixedString)
            o += "(" + num(size_t(f.Size)) + ")";
        if (f.Type == zo::FieldType::Decimal)
            o += "(" + num(size_t(f.Precision)) + "," + num(size_t(f.Scale)) + ")";
        o += "\n";
    }
    o += "共 " + num(p.Rows.size()) + " 行\n";
    for (size_t r = 0; r < p.Rows.size(); ++r) {
        auto& row = p.Rows[r];
        o += "第 " + num(r + 1) + " 行 " + StateName(row.RowState);
        if (!row.Token.empty()) o += " 行标记 " + row.Token;
        o += "\n";
        for (size_t i = 0; i < p.Fields.size(); ++i) {
            const zo::Value& v = row.Values[i];
            o += "  " + p.Fields[i].Name + " = ";
            if (v.IsNull()) o += "NULL";
            else if (v.Kind() == zo::ValueKind::String) o += Quote(v.AsString());
            else o += v.AsString();
            o += "\n";
        }
        // A row once written is not needed again.
        std::vector<zo::Value>().swap(row.Values);
        if (o.size() > (1u << 20)) flush();
    }
    flush();
}

const char* kUsage =
    "用法：\n"
    "  zo-packet dump FILE        列出字段定义，再逐行列出行的状态和每个字段的值\n"
    "  zo-packet copy IN OUT      把 IN 读入数据集再写入 OUT（包括修改记录）\n"
    "  zo-packet delta IN OUT     把 IN 中未保存的修改写成增量数据包 OUT\n"
    "  zo-packet binary IN OUT    把 IN 写成二进制数据包 OUT\n"
    "  zo-packet xml IN OUT       把 IN 写成 XML 数据包 OUT\n"
    "  zo-packet pack [-c] [-e]   把标准输入打包到标准输出（-c 压缩，-e 编码；默认两者都做）\n"
    "  zo-packet unpack           把标准输入解包到标准输出\n"
    "每个命令都能读 XML 和二进制两种数据包。\n";

int Usage(const std::string& message) {
    std::cerr << "zo-packet: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (zo::WantsVersion(argc, argv)) return std::cout << zo::VersionLine("zo-packet") << "\n", 0;
    if (argc < 2) return Usage("缺少命令");
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        std::cout << kUsage;
        return 0;
    }
    try {
        if (cmd == "dump" && argc == 3) {
            Dump(argv[2]);
        } else if ((cmd == "copy" || cmd == "delta") && argc == 4) {
            zo::TZoClientDataSet ds;
            {
                // The text goes once loaded: it and the text written are never needed at once.
                const std::string in = ReadFile(argv[2]);
                ds.SetXMLData(in);
            }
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
                else return Usage("命令 pack 只接受 -c 和 -e，而不是 " + a);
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
            const bool known = cmd == "dump" || cmd == "copy" || cmd == "delta" ||
                               cmd == "binary" || cmd == "xml" || cmd == "unpack";
            return Usage(known ? "命令 " + cmd + " 的参数个数不对" : "未知的命令 " + cmd);
        }
    } catch (const std::exception& e) {
        std::cerr << "zo-packet: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
