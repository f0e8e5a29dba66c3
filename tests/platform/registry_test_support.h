/*
 * Gives the settings-store tests a way to print values, read whole files and run programs. Child
 * is for a program that is watched while it runs: its output arrives through a pipe, and the
 * caller reads lines, may kill it and then waits for it. RunProgram is for one that runs to its
 * end, with input and output kept in files of a scratch folder. Both start the program with
 * posix_spawn and pass on this process's environment.
 */
#pragma once
// Shared by the settings-store tests: readable values in failure messages,
// and child processes started without a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

extern char** environ;

namespace vx::platform::registry {

// The test framework finds PrintTo by the namespace of its argument, so it has to stay in the
// namespace of Value.
inline void PrintTo(const Value& value, std::ostream* out) {
  switch (value.type) {
    case ValueType::String: *out << "Str(\"" << value.text << "\")"; return;
    case ValueType::DWord: *out << "Int(" << value.dword << ")"; return;
    case ValueType::Binary:
      *out << "Bin(" << value.bytes.size() << " bytes)";
      return;
  }
  *out << "type " << static_cast<int>(value.type);
}

}  // namespace vx::platform::registry

namespace vx::test {

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started program whose standard output is a pipe read line by line.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs started meanwhile; one holding the write
    // end would delay the end of output. The copy that dup2 makes as standard output does not
    // carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argvText, which must neither change nor go away before posix_spawn
    // returns.
    for (std::string& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or ReadLine would never see the end of the
    // output.
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start " + program);
    }
    fd_ = fds[0];
  }
  ~Child() {
    if (fd_ >= 0) close(fd_);
    // Wait sets pid_ to -1, so a child already waited for is not signalled again; its number may
    // belong to another process by then. Waiting after the kill leaves no zombie.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  // A copy would close the same descriptor and kill the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of output; false at the end of the output.
  bool ReadLine(std::string& line) {
    for (;;) {
      // One read may bring several lines or part of one: from "12\n1" the caller gets "12", and
      // "1" stays in the buffer for the next call. Text without a newline at the end of the output
      // is dropped.
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      char chunk[4096];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Call this only before Wait, because kill takes the -1 left by Wait as every process it may
  // signal.
  void Kill() const { kill(pid_, SIGKILL); }

  // The wait status (see waitpid).
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a program to its end; standard input comes from `input` when given.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& scratch, const std::string& input = {}) {
  // With files in place of pipes, a program can write any amount without blocking while this
  // function waits. The names are fixed, so two runs at once need different folders.
  const std::string outPath = (scratch / "child.out").string();
  const std::string errPath = (scratch / "child.err").string();
  const std::string inPath = (scratch / "child.in").string();
  // The temporary stream closes at the end of this statement, so the input is complete before the
  // program opens it; without input the program meets the end of file at once.
  std::ofstream(inPath, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileBytes(outPath);
  result.err = ReadFileBytes(errPath);
  return result;
}

}  // namespace vx::test
