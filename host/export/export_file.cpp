// TempTarget: write beside, then rename.
#include "host/export/export_file.h"
#include "host/export/export_table.h"

#include <unistd.h>
#include <cstdio>

namespace zo::export_detail {

// Lets a writer fill "out.csv.part812" (target name plus process id) beside "out.csv" and rename
// it over the target on Commit; a TempTarget destroyed before that deletes the partial file.
std::string CannotWrite(const std::string& path) { return "无法写入文件 " + path + "。"; }

TempTarget::TempTarget(std::string path) : path_(std::move(path)) {
    temp_ = path_ + ".part" + std::to_string(::getpid());
}

TempTarget::~TempTarget() {
    if (!done_) std::remove(temp_.c_str());
}

void TempTarget::Commit() {
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) throw ExportError(CannotWrite(path_));
    done_ = true;
}

}  // namespace zo::export_detail
