/*
 * Keeps the link between items and their collection the same on both sides: SetCollection is the
 * one place that changes it, and construction, destruction and Clear all go through it.
 */
#include "collection.h"

#include <algorithm>

namespace player {

void TCollection::Clear() {
    // Each item removes itself from items_ in its destructor.
    while (!items_.empty()) delete items_.back();
}

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* Collection) {
    if (Collection == collection_) return;
    // Erasing keeps the order of the rest, so the Index of each later item drops by one.
    if (collection_ != nullptr) std::erase(collection_->items_, this);
    collection_ = Collection;
    if (collection_ != nullptr) collection_->items_.push_back(this);
}

int TCollectionItem::Index() const {
    if (collection_ == nullptr) return -1;
    const auto& items = collection_->items_;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

}  // namespace player
