#include "fakes/minisign_tool.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace dunra {
namespace {

// The tool runs without a shell, its input from /dev/null, its chatter to /dev/null.
void run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (err != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("minisign failed: " + args[1]);
  }
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

MinisignKeys make_minisign_keys(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  MinisignKeys keys{dir / "update.pub", dir / "update.key", "", ""};
  run_tool({"minisign", "-G", "-f", "-W", "-p", keys.public_file.string(), "-s", keys.secret_file.string()});
  keys.public_text = read_text(keys.public_file);
  keys.pubkey_setting = base64_line(keys.public_text);
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy,
                          const std::string& trusted_comment) {
  std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> args{"minisign", "-S", "-s", keys.secret_file.string(), "-m", file.string(),
                                "-x", signature.string(), "-t", trusted_comment};
  if (legacy) args.insert(args.begin() + 2, "-l");
  run_tool(args);
  return read_text(signature);
}

std::string base64_line(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace dunra
