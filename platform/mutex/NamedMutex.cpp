#include "platform/mutex/NamedMutex.h"

#include "platform/runtimedir/RuntimeFolder.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace {

constexpr uint64_t kMagic = 0x54564C4D55545831ull;  // layout version of the shared file

struct Layout {
    uint64_t magic;
    pthread_mutex_t mutex;
};

// The folder of the mutex files; empty when none can be used safely.
std::string MutexFolder() { return talvic::runtime::PrivateRuntimeFolder("talvic-mutex"); }

int FlockRetry(int fd, int op) {
    int rc;
    do {
        rc = flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

class FileGuard {
public:
    explicit FileGuard(int fd) : fd_(fd) {}
    ~FileGuard() {
        if (fd_ >= 0) close(fd_);
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool InitMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

}  // namespace

struct TNamedMutex::Shared {
    int fd = -1;  // holds a shared lock while open: tells other openers that it exists
    Layout* layout = nullptr;

    ~Shared() {
        if (layout) munmap(layout, sizeof(Layout));
        if (fd >= 0) close(fd);
    }
};

namespace {

// The mutexes open in this process. Never destroyed: loggers close their mutex during
// static destruction, in any order.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<TNamedMutex::Shared>> entries;
};

Registry& TheRegistry() {
    // Built in static storage, not on the heap, so a library unloaded with it leaks nothing.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry;
    return *registry;
}

// Opens the shared file of a name not open in this process yet.
std::shared_ptr<TNamedMutex::Shared> OpenShared(const std::string& fileName, bool& existed) {
    const std::string dir = MutexFolder();
    if (dir.empty()) return nullptr;
    // The guard serialises the "does anybody have it open" test and the set-up after it.
    FileGuard guard(open((dir + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (guard.get() < 0 || FlockRetry(guard.get(), LOCK_EX) != 0) return nullptr;
    FileGuard file(open((dir + "/" + fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) return nullptr;
    if (FlockRetry(file.get(), LOCK_EX | LOCK_NB) == 0) {
        // Nobody has it open: (re)initialise the shared mutex.
        existed = false;
        if (ftruncate(file.get(), 0) != 0 || ftruncate(file.get(), sizeof(Layout)) != 0) return nullptr;
        void* map = mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
        if (map == MAP_FAILED) return nullptr;
        auto* layout = static_cast<Layout*>(map);
        if (!InitMutex(&layout->mutex)) {
            munmap(map, sizeof(Layout));
            return nullptr;
        }
        layout->magic = kMagic;
        if (FlockRetry(file.get(), LOCK_SH) != 0) {
            munmap(map, sizeof(Layout));
            return nullptr;
        }
        auto shared = std::make_shared<TNamedMutex::Shared>();
        shared->layout = layout;
        shared->fd = file.release();
        return shared;
    }
    if (errno != EWOULDBLOCK) return nullptr;
    existed = true;
    if (FlockRetry(file.get(), LOCK_SH) != 0) return nullptr;
    struct stat st;
    if (fstat(file.get(), &st) != 0 || st.st_size != static_cast<off_t>(sizeof(Layout))) return nullptr;
    void* map = mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (map == MAP_FAILED) return nullptr;
    auto shared = std::make_shared<TNamedMutex::Shared>();
    shared->layout = static_cast<Layout*>(map);
    shared->fd = file.release();
    if (shared->layout->magic != kMagic) return nullptr;
    return shared;
}

}  // namespace

std::string TNamedMutex::SafeFileName(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    if (out.size() > 180) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        std::string tail;
        for (int i = 0; i < 16; ++i) tail.push_back(hex[(h >> (60 - 4 * i)) & 15]);
        out = out.substr(0, 120) + "~" + tail;
    }
    return out;
}

std::unique_ptr<TNamedMutex> TNamedMutex::CreateOrOpen(std::string_view name, bool* alreadyExisted) {
    if (name.empty()) return nullptr;
    const std::string fileName = SafeFileName(name);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    std::shared_ptr<Shared> shared = registry.entries[fileName].lock();
    bool existed = true;
    if (!shared) {
        shared = OpenShared(fileName, existed);
        if (!shared) {
            registry.entries.erase(fileName);
            return nullptr;
        }
        registry.entries[fileName] = shared;
    }
    if (alreadyExisted) *alreadyExisted = existed;
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(std::string(name), std::move(shared)));
}

TNamedMutex::TNamedMutex(std::string name, std::shared_ptr<Shared> shared)
    : name_(std::move(name)), shared_(std::move(shared)) {}

TNamedMutex::~TNamedMutex() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    shared_.reset();
    // Drop the registry entry once the last handle in this process is gone.
    for (auto it = registry.entries.begin(); it != registry.entries.end();) {
        if (it->second.expired())
            it = registry.entries.erase(it);
        else
            ++it;
    }
}

bool TNamedMutex::Wait() {
    const int rc = pthread_mutex_lock(&shared_->layout->mutex);
    if (rc == 0) return true;
    if (rc == EOWNERDEAD) {
        // The owner ended while holding it: the mutex passes to us, as an abandoned one does.
        pthread_mutex_consistent(&shared_->layout->mutex);
        return true;
    }
    return false;
}

void TNamedMutex::Release() { pthread_mutex_unlock(&shared_->layout->mutex); }
