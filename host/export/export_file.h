// Inside the export writers only: the file beside the target that a writer fills and then moves
// onto it.
#pragma once

#include <string>

namespace zo::export_detail {

inline constexpr int kProgressStep = 500;

std::string CannotWrite(const std::string& path);  // "无法写入文件 ...。"

class TempTarget {
public:
    explicit TempTarget(std::string path);
    ~TempTarget();  // removes the temporary unless committed
    TempTarget(const TempTarget&) = delete;
    TempTarget& operator=(const TempTarget&) = delete;
    const std::string& TempPath() const { return temp_; }
    void Commit();  // moves it onto the target; raises ExportError

private:
    std::string path_, temp_;
    bool done_ = false;
};

}  // namespace zo::export_detail
