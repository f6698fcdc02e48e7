// The frame of the programs that render windows into PNG files (docs/screens): the offscreen
// platform unless told otherwise, the output folder from the command line, a fresh temporary
// folder for a database, and one call per picture.
#pragma once

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace zo::test {

class TScreens {
public:
    TScreens(std::filesystem::path out, std::filesystem::path temp)
        : out_(std::move(out)), temp_(std::move(temp)) {}

    // Shows `w`, lets it paint and writes it as <output folder>/<name>; a failure is reported
    // on stderr and makes the program's exit status 1.
    void Save(QWidget& w, const char* name) {
        w.show();
        QApplication::processEvents();
        const QString file = QString::fromStdString((out_ / name).string());
        if (!w.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", name);
            failed_ = true;
        }
    }
    // A folder of this run for databases and other scratch files, removed at the end.
    const std::filesystem::path& Temp() const { return temp_; }
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }

private:
    std::filesystem::path out_, temp_;
    bool failed_ = false;
};

// The whole main of a screens program: `<program> <output folder>`. Runs `body` with the
// application up and returns the exit status (2: usage, 1: a picture or the body failed).
inline int RunScreens(int argc, char** argv, const std::string& name,
                      const std::function<void(TScreens&)>& body) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const auto temp = std::filesystem::temp_directory_path() /
                      ("zo_" + name + "_screens_" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp);
    TScreens screens(out, temp);
    body(screens);
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return screens.Failed() ? 1 : 0;
}

}  // namespace zo::test
