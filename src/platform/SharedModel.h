#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace alignetta {

// A model loaded once per process and used by all its owners in turn. Models
// hold their weights and inference buffers (tens of megabytes), and their
// runs are not reentrant: use() runs the work with the model locked, so one
// owner runs it at a time and the others wait.
//
//   auto model = SharedModel<Detector>::forKey(path, [&] { return std::make_unique<Detector>(path); });
//   auto joints = model->use([&](Detector& d) { return d.detect(frame); });
template <typename T>
class SharedModel {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    // The model for `key` (its file path, say): the one an owner holds now,
    // else a new one made by `make`. It is freed with its last owner.
    static std::shared_ptr<SharedModel> forKey(const std::string& key, const Factory& make) {
        static std::mutex registryMutex;
        static std::map<std::string, std::weak_ptr<SharedModel>> registry;
        std::lock_guard lock(registryMutex);
        if (auto existing = registry[key].lock()) return existing;
        // Made under the lock, so that two first users do not load it twice.
        auto made = std::shared_ptr<SharedModel>(new SharedModel(make()));
        registry[key] = made;
        return made;
    }

    template <typename Work>
    decltype(auto) use(Work&& work) {
        std::lock_guard lock(mutex_);
        return work(*model_);
    }

    // What is fixed once loaded (availability, paths, engine) may be read
    // without taking a turn.
    const T& loaded() const { return *model_; }

private:
    explicit SharedModel(std::unique_ptr<T> model) : model_(std::move(model)) {}

    std::mutex mutex_;
    std::unique_ptr<T> model_;
};

}  // namespace alignetta
