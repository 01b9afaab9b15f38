/*
 * Adapts the local storage service to the FeatureRequestCompletionStore interface by forwarding
 * lookups and saves of completion records unchanged, keyed by collection and submitter. The
 * adapter holds shared ownership of the storage, so the storage lives at least as long as this
 * store.
 */
#pragma once

#include "online/FeatureRequestCollectionService.h"
#include "storage/StorageServiceProtocol.h"

#include <memory>
#include <utility>

namespace alignetta {

// The feedback service's completion records, kept in the local store.
class StoredFeatureRequestCompletions final : public FeatureRequestCompletionStore {
public:
    explicit StoredFeatureRequestCompletions(std::shared_ptr<StorageServiceProtocol> storage)
        : storage_(std::move(storage)) {}

    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(
        const QString& collectionKey, const QString& submitterKey) override {
        return storage_->featureRequestCollectionCompletion(collectionKey, submitterKey);
    }
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) override {
        storage_->saveFeatureRequestCollectionCompletion(completion);
    }

private:
    std::shared_ptr<StorageServiceProtocol> storage_;
};

}  // namespace alignetta
