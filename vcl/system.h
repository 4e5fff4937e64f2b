// The basic vocabulary of the layer: strings, sets, the object root and event types.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace vcl {

// Texts of controls, captions and messages.
using String = QString;
using UnicodeString = QString;

// A small set of enumerators (shift states, font styles, control styles ...).
// E must be an enumeration whose values lie in 0..31.
template <class E>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<E> items)
    {
        for (E e : items)
            bits_ |= bit(e);
    }

    constexpr bool Contains(E e) const { return (bits_ & bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr Set& operator<<(E e)
    {
        bits_ |= bit(e);
        return *this;
    }
    constexpr Set& operator>>(E e)
    {
        bits_ &= ~bit(e);
        return *this;
    }
    constexpr Set operator+(Set o) const { return FromBits(bits_ | o.bits_); }
    constexpr Set operator-(Set o) const { return FromBits(bits_ & ~o.bits_); }
    constexpr Set operator*(Set o) const { return FromBits(bits_ & o.bits_); }
    constexpr bool operator==(const Set&) const = default;
    constexpr uint32_t Bits() const { return bits_; }
    static constexpr Set FromBits(uint32_t b)
    {
        Set s;
        s.bits_ = b;
        return s;
    }

private:
    static constexpr uint32_t bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
    uint32_t bits_ = 0;
};

// Root of the layer's classes; the Sender of every event.
class TObject {
public:
    virtual ~TObject() = default;
};

class TPersistent : public TObject {};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Calls an assigned event handler.
template <class Event, class... Args>
void Fire(const Event& event, Args&&... args)
{
    if (event)
        event(std::forward<Args>(args)...);
}

} // namespace vcl
