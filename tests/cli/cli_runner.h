// Runs the built vexo-convert with its own environment, capturing standard output
// and standard error apart, or both through a pseudo-terminal.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/test_paths.h"

namespace clitest {

struct ProgramResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;  // through a terminal: everything the program wrote
    // The summary line after "Conversion End" (its time differs from run to run), kept
    // apart from `out` so that the lines before it can be compared whole.
    std::string summary;
};

// Standard output without its summary line (the line after a final "Conversion End").
inline std::string WithoutSummary(const std::string& out) {
    const std::string end = "Conversion End\n";
    const size_t at = out.rfind(end);
    if (at == std::string::npos) return out;
    const size_t line = at + end.size();
    if (line >= out.size() || out.back() != '\n' || out.find('\n', line) != out.size() - 1) return out;
    return out.substr(0, line);
}

// The lines of a report, without its last line, the run's summary ({"summary": ...}).
inline std::vector<std::string> ReportLines(const std::string& path) {
    std::vector<std::string> lines = testsupport::ReadFileLines(path);
    if (!lines.empty() && lines.back().rfind("{\"summary\":", 0) == 0) lines.pop_back();
    return lines;
}

// Moves the line after a final "Conversion End" out of `out` into `summary`.
inline void SeparateSummary(ProgramResult& result) {
    const std::string end = "Conversion End\n";
    const size_t at = result.out.rfind(end);
    if (at == std::string::npos) return;
    const size_t line = at + end.size();
    if (line >= result.out.size() || result.out.back() != '\n' ||
        result.out.find('\n', line) != result.out.size() - 1)
        return;
    result.summary = result.out.substr(line, result.out.size() - 1 - line);
    result.out.erase(line);
}

inline std::string ConverterPath() { return testsupport::BinDir() + "/vexo-convert"; }

// Sets `name` to `value` in an environment, in place of any entry of that name: with
// two, a process reads the first.
inline void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    for (std::string& entry : env) {
        if (entry.rfind(prefix, 0) == 0) {
            entry = prefix + value;
            return;
        }
    }
    env.push_back(prefix + value);
}

// The child's environment: the caller's, with XDG_CONFIG_HOME replaced so that no
// test ever reads the user's own profile.
inline std::vector<std::string> ChildEnvironment(const std::string& configHome) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    SetVariable(env, "XDG_CONFIG_HOME", configHome);
    return env;
}

[[noreturn]] inline void ExecConverter(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    const std::string program = ConverterPath();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

inline int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void ReadAll(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // end of file, or EIO once the terminal's last writer has gone
        }
    }
}

// Standard output and standard error on pipes (neither is a terminal).
inline ProgramResult RunConverter(const std::vector<std::string>& args, const std::string& configHome) {
    ProgramResult result;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
    const std::vector<std::string> env = ChildEnvironment(configHome);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        ExecConverter(args, env);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Standard error is small in every test; read it after standard output.
    ReadAll(out[0], result.out);
    ReadAll(err[0], result.err);
    ::close(out[0]);
    ::close(err[0]);
    result.status = WaitFor(pid);
    SeparateSummary(result);
    return result;
}

// Everything on one pseudo-terminal, as in an interactive shell.
inline ProgramResult RunConverterOnTerminal(const std::vector<std::string>& args, const std::string& configHome) {
    ProgramResult result;
    const std::vector<std::string> env = ChildEnvironment(configHome);
    int master = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return result;
    if (pid == 0) ExecConverter(args, env);
    ReadAll(master, result.err);
    ::close(master);
    result.status = WaitFor(pid);
    return result;
}

// A small QuickTime picture: a 32 x 24 photo-like image (its pattern's seed) in two
// JPEG bands of 16 and 8 rows.
inline std::vector<uint8_t> PhotoBandsPicture(int seed) {
    testsupport::CompressedPictSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.bands = testsupport::EncodeBands(oracle::MakeImage(32, 24, oracle::Pattern::kPhoto, seed), {16, 8},
                                          oracle::EncodeOptions{});
    return testsupport::BuildCompressedPict(spec).bytes;
}

// Whole converter runs over files of a temporary folder of its own: inputs under in/,
// outputs under out/, a profile folder of its own. Skipped when the converter is not
// built or the corpus lacks the picture the test needs (none: "").
class ConverterFolderTest : public testing::Test {
protected:
    explicit ConverterFolderTest(std::string corpusFile = "") : m_corpusFile(std::move(corpusFile)) {}
    void SetUp() override {
        if (!testsupport::FileExists(ConverterPath())) GTEST_SKIP() << "vexo-convert is not built";
        if (!m_corpusFile.empty() && testsupport::CorpusFile(m_corpusFile).empty())
            GTEST_SKIP() << "corpus not found";
        for (const char* d : {"in", "out", "config"}) ::mkdir(m_tmp.File(d).c_str(), 0777);
    }
    // The output folder, or a file in it.
    std::string Out(const std::string& name = "") const { return m_tmp.File("out" + (name.empty() ? "" : "/" + name)); }
    ProgramResult Run(const std::vector<std::string>& args) { return RunConverter(args, m_tmp.File("config")); }
    // A file of these bytes under in/.
    std::string In(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_tmp.File("in/" + name);
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }
    // A corpus picture copied under in/ with this name.
    std::string Copy(const std::string& corpusName, const std::string& name) {
        return In(name, testsupport::ReadFileBytes(testsupport::CorpusFile(corpusName)));
    }
    testsupport::TempDir m_tmp;

private:
    std::string m_corpusFile;
};

}  // namespace clitest
