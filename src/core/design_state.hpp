// The state the whole program works on: the six editable design values with the selected
// item, and the five values that persist in the parameter file. Where each item stands on the
// screen is the panel's business (panel_layout).
#pragma once

#include <array>
#include <cmath>

namespace kalvor {

// The items of the design, numbered as the panel numbers them. Every item number of the
// program is one of these: the selection stores the number as a single (SelectionOf).
enum class Item : int { CoilLength = 1, Turns, FormerDiameter, CapMin, CapMax, InductanceEntry };

inline constexpr Item kFirstItem = Item::CoilLength;
inline constexpr Item kLastItem = Item::InductanceEntry;
inline constexpr Item kLastSavedItem = Item::CapMax;
inline constexpr int kItemCount = static_cast<int>(kLastItem);
inline constexpr int kSavedCount = static_cast<int>(kLastSavedItem);

// The items that persist in the parameter file, in its order.
inline constexpr std::array<Item, kSavedCount> kSavedItems = {Item::CoilLength, Item::Turns, Item::FormerDiameter,
                                                              Item::CapMin, Item::CapMax};

// The value of Selection that selects `item`.
constexpr float SelectionOf(Item item) { return static_cast<float>(item); }

// The five persistent values, in the order CoilLength, Turns, FormerDiameter, CapMin, CapMax.
struct SavedParams {
  std::array<float, kSavedCount> Values{};

  float& operator[](Item item) { return Values[static_cast<std::size_t>(item) - 1]; }
  float operator[](Item item) const { return Values[static_cast<std::size_t>(item) - 1]; }
  friend bool operator==(const SavedParams&, const SavedParams&) = default;
};

inline constexpr SavedParams kDefaultParams{{300.0f, 30.0f, 300.0f, 10.0f, 10.0f}};

struct DesignState {
  std::array<float, kItemCount> Items{};  // CoilLength mm, Turns, FormerDiameter mm,
                                          // CapMin pF, CapMax pF, InductanceEntry uH
  float Selection = SelectionOf(Item::FormerDiameter);  // the item under the cursor, 1 to 6
  bool FixedSpacing = false;              // CoilLength follows Turns x PitchRatio
  float PitchRatio = 0.0f;                // mm of winding length per turn
  SavedParams Saved;                      // refreshed from Items by every calculation

  float& operator[](Item item) { return Items[static_cast<std::size_t>(item) - 1]; }
  float operator[](Item item) const { return Items[static_cast<std::size_t>(item) - 1]; }

  bool Selects(Item item) const { return Selection == SelectionOf(item); }
  void Select(Item item) { Selection = SelectionOf(item); }

  // Items 1 to 5: the values that persist.
  SavedParams Persistent() const {
    SavedParams values;
    for (const Item item : kSavedItems) values[item] = (*this)[item];
    return values;
  }
  void SetPersistent(const SavedParams& values) {
    for (const Item item : kSavedItems) (*this)[item] = values[item];
  }

  float& CoilLength() { return (*this)[Item::CoilLength]; }
  float& Turns() { return (*this)[Item::Turns]; }
  float& FormerDiameter() { return (*this)[Item::FormerDiameter]; }
  float& CapMin() { return (*this)[Item::CapMin]; }
  float& CapMax() { return (*this)[Item::CapMax]; }
  float& InductanceEntry() { return (*this)[Item::InductanceEntry]; }
  float CoilLength() const { return (*this)[Item::CoilLength]; }
  float Turns() const { return (*this)[Item::Turns]; }
  float FormerDiameter() const { return (*this)[Item::FormerDiameter]; }
  float CapMin() const { return (*this)[Item::CapMin]; }
  float CapMax() const { return (*this)[Item::CapMax]; }
  float InductanceEntry() const { return (*this)[Item::InductanceEntry]; }
};

// A single-precision value used as a row, column, colour or index: nearest whole number,
// halves to the even neighbour.
inline int ToWhole(float value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace kalvor
