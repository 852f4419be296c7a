/*
 * Encrypts and decrypts strings with libsodium's secretbox under a key kept in a file in the given
 * directory. Both directions go through EnsureKey, which reads the key file, or creates it and
 * reads it back, and then keeps the key in memory. A protected value is a nonce followed by the
 * authenticated ciphertext, so opening it needs the same key file.
 */
#include "qel/platform/credentials.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace qel::platform {
namespace {

constexpr const char* kKeyFileName = "qelfpf.key";

std::string JoinPath(const std::string& dir, const char* name) {
  // back() needs a non-empty directory; EnsureKey rejects an empty one before it calls this.
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

void SetProblem(std::string* problem, const std::string& text) {
  if (problem) *problem = text;
}

// All `size` bytes through read(2) or write(2), which may move fewer at a
// time or be interrupted by a signal.
template <typename Io, typename Byte>
bool TransferAll(Io io, int fd, Byte* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = io(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero bytes is the end of the file; failing here keeps a short file from looping
    // forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, unsigned char* out, size_t size) { return TransferAll(::read, fd, out, size); }

bool WriteAll(int fd, const unsigned char* data, size_t size) { return TransferAll(::write, fd, data, size); }

class SecretboxProtector final : public CredentialProtector {
 public:
  explicit SecretboxProtector(std::string dir) : dir_(std::move(dir)) {}
  ~SecretboxProtector() override { sodium_memzero(key_, sizeof key_); }

  bool Protect(const std::string& plain, std::string* blob, std::string* problem) override {
    if (!EnsureKey(problem)) return false;
    // Layout: nonce, tag, ciphertext. A 10-byte text gives 24 + 16 + 10 = 50 bytes.
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under one key, so each call draws a new one; equal texts therefore
    // give different values.
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                              plain.size(), bytes, key_) != 0) {
      SetProblem(problem, "encryption failed");
      return false;
    }
    *blob = std::move(out);
    return true;
  }

  bool Unprotect(const std::string& blob, std::string* plain, std::string* problem) override {
    // Guards the subtraction below, which would wrap around for a shorter value. Exactly nonce
    // plus tag is valid and opens to an empty text.
    if (blob.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
      SetProblem(problem, "protected value is too short");
      return false;
    }
    if (!EnsureKey(problem)) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    std::string out(blob.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), bytes + crypto_secretbox_NONCEBYTES,
                                   blob.size() - crypto_secretbox_NONCEBYTES, bytes, key_) != 0) {
      SetProblem(problem, "protected value does not open with this machine's key");
      return false;
    }
    *plain = std::move(out);
    return true;
  }

 private:
  bool EnsureKey(std::string* problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (haveKey_) return true;
    if (sodium_init() < 0) {
      SetProblem(problem, "libsodium could not start");
      return false;
    }
    if (dir_.empty()) {  // never fall back to the working directory
      SetProblem(problem, "no directory for the key file");
      return false;
    }
    const std::string path = JoinPath(dir_, kKeyFileName);
    // The first pass may find no file and create it; the second reads whichever file ended up
    // under the name, this process's or another's.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (ReadKey(path, problem)) return haveKey_ = true;
      // A file that exists but was refused leaves errno at 0, so it is reported and not replaced.
      if (errno != ENOENT) return false;
      // Create it whole under a private name and link it in: a second process
      // either wins the link or reads the complete file, never half a key.
      if (!CreateKey(path, problem)) return false;
    }
    SetProblem(problem, "key file " + path + " could not be read after creation");
    return false;
  }

  // errno is ENOENT on return when the file does not exist.
  bool ReadKey(const std::string& path, std::string* problem) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Saved because building the message can change errno, which EnsureKey examines.
      int e = errno;
      SetProblem(problem, "key file " + path + ": " + std::strerror(e));
      errno = e;
      return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    // Checked on the open descriptor, so the file examined is the one read. Mode 0640 leaves 040
    // under the mask and is refused; 0600 leaves 0.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
      SetProblem(problem, "key file " + path + " must be a regular file readable by its owner only");
      ok = false;
    } else if (ok && st.st_size != static_cast<off_t>(sizeof key_)) {
      SetProblem(problem, "key file " + path + " has the wrong size");
      ok = false;
    } else if (ok && !ReadAll(fd, key_, sizeof key_)) {
      SetProblem(problem, "key file " + path + " could not be read");
      ok = false;
    }
    close(fd);
    errno = 0;
    return ok;
  }

  bool CreateKey(const std::string& path, std::string* problem) {
    // In the same directory because a hard link cannot cross file systems. mkstemp fills in the
    // X's in place, so link and unlink below use the real name.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
      SetProblem(problem, "cannot create a key file in " + dir_ + ": " + std::strerror(errno));
      return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    // Synced before the link, so the final name does not appear ahead of the key's bytes.
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key, sizeof key) && fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    close(fd);
    // EEXIST means another process linked its key first; that key stays and is read on the next
    // attempt.
    if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    if (!ok) SetProblem(problem, "cannot write the key file " + path + ": " + std::strerror(errno));
    unlink(temp.c_str());
    return ok;
  }

  std::string dir_;
  std::mutex mutex_;
  // Set under the mutex once key_ is complete. key_ is not written after that, so encryption can
  // read it without the lock.
  bool haveKey_ = false;
  unsigned char key_[crypto_secretbox_KEYBYTES] = {};
};

}  // namespace

// Does not touch the key file; problems with it show up at the first Protect or Unprotect.
std::unique_ptr<CredentialProtector> CreateCredentialProtector(const std::string& keyDirectory) {
  return std::make_unique<SecretboxProtector>(keyDirectory);
}

}  // namespace qel::platform
