// An owning list of items and the item base class. An item joins the
// collection it is constructed with (or none) and leaves it when destroyed;
// a collection destroys the items it still holds, so items put into one must
// be allocated with new.
#pragma once

#include <cstddef>
#include <vector>

#include "object.h"

namespace player {

class TCollectionItem;

class TCollection : public TObject {
public:
    TCollection() = default;
    ~TCollection() override { Clear(); }
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    std::size_t Count() const { return items_.size(); }
    TCollectionItem* Items(std::size_t index) const { return items_.at(index); }
    // Destroys every item, last first.
    void Clear();

private:
    friend class TCollectionItem;
    std::vector<TCollectionItem*> items_;
};

class TCollectionItem : public TObject {
public:
    explicit TCollectionItem(TCollection* Collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    // Moves the item to another collection (or to none); the new one owns it.
    void SetCollection(TCollection* Collection);
    // Position in the collection, -1 without one.
    int Index() const;

private:
    TCollection* collection_ = nullptr;
};

}  // namespace player
