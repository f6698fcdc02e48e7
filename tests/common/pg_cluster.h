// A throwaway PostgreSQL cluster for one test program: initdb and pg_ctl from Debian's
// postgresql package in a temporary folder, reachable only through a Unix socket in that folder,
// stopped and removed when the program ends. initdb refuses to run as root, so under root the
// cluster belongs to the unprivileged user "nobody".
#pragma once

#include <libpq-fe.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zo::test {

class PgCluster {
public:
    // The program's cluster, started on first use.
    static PgCluster& Get() {
        static PgCluster c;
        return c;
    }

    // A URI for a database of the cluster.
    std::string Uri(const std::string& db) const {
        return "postgresql://zo@/" + db + "?host=" + dir_.string() +
               "&port=" + std::to_string(kPort);
    }

    // Runs SQL on the maintenance database (CREATE / DROP DATABASE).
    void Admin(const std::string& sql) const {
        PGconn* c = PQconnectdb(Uri("postgres").c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::string m = PQerrorMessage(c);
            PQfinish(c);
            throw std::runtime_error("test cluster: " + m);
        }
        PGresult* r = PQexec(c, sql.c_str());
        std::string err = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        if (!err.empty()) throw std::runtime_error("test cluster: " + sql + ": " + err);
    }
    void CreateDatabase(const std::string& name, const std::string& from = "") const {
        Admin("CREATE DATABASE " + name + (from.empty() ? "" : " TEMPLATE " + from));
    }
    void DropDatabase(const std::string& name) const {
        Admin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }

    const std::filesystem::path& Dir() const { return dir_; }

    ~PgCluster() { Stop(); }

private:
    static constexpr int kPort = 5432;  // only names the socket file in our own folder

    PgCluster() {
        bin_ = FindBin();
        char tmpl[] = "/tmp/zo_pg_XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("test cluster: mkdtemp failed");
        dir_ = tmpl;
        if (::geteuid() == 0) {
            struct passwd* pw = ::getpwnam("nobody");
            if (!pw) throw std::runtime_error("test cluster: no user nobody to run PostgreSQL as");
            if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("test cluster: chown failed");
            as_ = "runuser -u nobody -- ";
        }
        ::chmod(dir_.c_str(), 0700);
        Watch();
        std::string data = (dir_ / "data").string();
        Check(Run(as_ + Bin("initdb") + " -D " + data +
                  " -U zo -A trust -E UTF8 --locale=C.UTF-8 --no-sync >" +
                  (dir_ / "initdb.log").string() + " 2>&1"),
              "initdb", dir_ / "initdb.log");
        std::string opts =
            "-k " + dir_.string() + " -p " + std::to_string(kPort) +
            " -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
            " -c max_connections=300";
        Check(Run(as_ + Bin("pg_ctl") + " -D " + data + " -l " + (dir_ / "server.log").string() +
                  " -w -t 60 -o \"" + opts + "\" start >/dev/null 2>&1"),
              "pg_ctl start", dir_ / "server.log");
    }

    void Stop() const {
        Run(as_ + Bin("pg_ctl") + " -D " + (dir_ / "data").string() +
            " -m immediate -w stop >/dev/null 2>&1");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A child that stops the cluster when this program ends however it ends (a crash or a kill
    // included): it waits for the end of a pipe whose writing end only this process holds.
    void Watch() const {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[1]);
            ::setsid();  // out of the process group a timeout signals
            ::signal(SIGINT, SIG_IGN);
            ::signal(SIGTERM, SIG_IGN);
            char b;
            while (::read(fds[0], &b, 1) > 0) {}
            if (std::filesystem::exists(dir_)) Stop();
            ::_exit(0);
        }
        ::close(fds[0]);
        // The writing end stays open (and out of every child) until the process ends.
    }

    static std::string FindBin() {
        std::string best;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            auto p = e.path() / "bin" / "initdb";
            if (std::filesystem::exists(p) &&
                (best.empty() || std::stoi(e.path().filename()) > std::stoi(best)))
                best = e.path().filename().string();
        }
        if (best.empty())
            throw std::runtime_error("test cluster: Debian's postgresql package is not installed");
        return "/usr/lib/postgresql/" + best + "/bin/";
    }
    std::string Bin(const char* name) const { return bin_ + name; }
    // Runs from the cluster folder: the unprivileged user may not enter the current one.
    int Run(const std::string& cmd) const {
        return std::system(("cd " + dir_.string() + " && " + cmd).c_str());
    }
    static void Check(int rc, const char* what, const std::filesystem::path& log) {
        if (rc == 0) return;
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        throw std::runtime_error(std::string("test cluster: ") + what + " failed:\n" + ss.str());
    }

    std::string bin_, as_;
    std::filesystem::path dir_;
};

}  // namespace zo::test
