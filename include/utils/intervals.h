// Intervals of sample positions.
//
// Intrvl<T> is one closed interval [l, r]; Intervals<T> is an ordered set of them.
// Both are used with T = unsigned int (whole sample indices) and T = float
// (positions that may fall between samples).
//
// Conventions that hold throughout:
//  - every constructor and shift keeps r >= l; only an interval read from a stream
//    is taken as stored;
//  - an interval is empty when it has no positive length (r <= l; an end that is
//    not a number also makes it empty), so [4, 4] is empty;
//  - a normalised set is sorted, holds no empty member, and each member begins
//    strictly after the previous one ends: members that overlap or merely touch
//    are merged ([3, 5] + [5, 8] = [3, 8]; for unsigned, [3, 5] and [6, 8] stay two).
//    add() appends without normalising when the new interval lies after the last
//    member, so a set collected from left to right may keep zero-length members.
#pragma once

#include <ace/CDR_Stream.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "utils/inflating_cdr.h"
#include "utils/throw.h"

template <class T>
class Intervals;

template <class T>
class Intrvl {
public:
    Intrvl() = default;
    Intrvl(const T& l, const T& r) : l_(l), r_(r) { normalise(); }

    T l() const { return l_; }
    T r() const { return r_; }

    // r = max(l, r).
    void normalise() { r_ = std::max(l_, r_); }

    bool empty() const { return !(l_ < r_); }

    // r - l, or 0 for an interval without positive length.
    T length() const { return l_ < r_ ? T(r_ - l_) : T(0); }

    // Mean of the ends; for unsigned the sum wraps in 32 bits and the fraction is dropped.
    T middle() const
    {
        if constexpr (std::floating_point<T>)
            return (l_ + r_) * T(0.5);
        else
            return T(l_ + r_) / T(2);
    }

    // Closed membership: l <= v <= r.
    bool contains(const T& v) const { return l_ <= v && v <= r_; }
    // Right-open membership: l <= v < r.
    bool contains_right_open(const T& v) const { return l_ <= v && v < r_; }

    // This interval ends strictly before the other begins.
    bool operator<(const Intrvl& o) const { return r_ < o.l_; }

    // The two share a stretch of positive length.
    bool overlaps(const Intrvl& o) const { return std::max(l_, o.l_) < std::min(r_, o.r_); }

    // One ends exactly where the other begins.
    bool touches(const Intrvl& o) const { return o.r_ == l_ || r_ == o.l_; }

    // Intersection in place; disjoint intervals leave a zero-length interval at the larger l.
    Intrvl& intersect(const Intrvl& o)
    {
        l_ = std::max(l_, o.l_);
        r_ = std::min(r_, o.r_);
        normalise();
        return *this;
    }

    // Hull of both, in place (no normalisation).
    Intrvl& join(const Intrvl& o)
    {
        l_ = std::min(l_, o.l_);
        r_ = std::max(r_, o.r_);
        return *this;
    }

    // A copy grown about its middle to width w when it is shorter than w.
    Intrvl widened(const T& w) const
        requires std::floating_point<T>
    {
        if (!(length() < w))
            return *this;
        const double m = (double(l_) + double(r_)) * 0.5;
        return Intrvl(T(m - 0.5 * double(w)), T(m + 0.5 * double(w)));
    }

    // Both ends moved by v (unsigned arithmetic wraps), then normalised.
    Intrvl& operator+=(const T& v)
    {
        l_ += v;
        r_ += v;
        normalise();
        return *this;
    }
    Intrvl& operator-=(const T& v)
    {
        l_ -= v;
        r_ -= v;
        normalise();
        return *this;
    }

    // CDR form: l, then r (float or unsigned long). Returns the stream's state.
    bool marshal(ACE_OutputCDR& out) const;
    // Reads l and r as stored (not normalised). Returns the stream's state; the
    // interval is left as it was when the stream runs short.
    bool demarshal(ACE_InputCDR& in);
    bool demarshal(ACE_InputCDR& in, const unsigned& /*format_version*/) { return demarshal(in); }

private:
    friend class Intervals<T>;
    struct as_stored {};
    Intrvl(const T& l, const T& r, as_stored) : l_(l), r_(r) {}

    T l_{};
    T r_{};
};

// A copy of a intersected with b.
template <class T>
Intrvl<T> intersection(const Intrvl<T>& a, const Intrvl<T>& b)
{
    Intrvl<T> c(a);
    c.intersect(b);
    return c;
}

template <class T>
class Intervals {
public:
    Intervals() = default;
    // Exactly one member, as given.
    explicit Intervals(const Intrvl<T>& x) : members_{x} {}

    size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    void clear() { members_.clear(); }

    // A copy of member i; throws std::out_of_range past the end.
    Intrvl<T> operator[](const size_t& i) const;

    // l of the first member, r of the last; throw std::underflow_error on an empty set.
    T l() const;
    T r() const;

    // Merging insert: appends in constant time when x lies after the last member (no
    // normalisation then); otherwise inserts or joins x and normalises.
    Intervals& add(const Intrvl<T>& x);
    // add() of every member of o, in order.
    Intervals& merge(const Intervals& o);
    // Sorts, drops empty members and merges members that overlap or touch.
    void normalise();

    // Every member shifted with its own shift; nothing merges afterwards.
    Intervals& operator+=(const T& v);
    Intervals& operator-=(const T& v);
    Intervals operator+(const T& v) const;

    // Keeps the parts of the members that overlap range with positive length.
    Intervals& clip(const Intrvl<T>& range);
    // Keeps what this set and o have in common (positive-length overlaps only).
    Intervals& intersect(const Intervals& o);
    // Removes x; the pieces left of and right of x keep x's ends.
    Intervals& subtract(const Intrvl<T>& x);
    // The parts of range that no member covers.
    Intervals complement(const Intrvl<T>& range) const;

    // [first member's l, last member's r]; [0, 0] for an empty set.
    Intrvl<T> envelope() const;
    // 0 for an empty set; the envelope's length with the flag, else the sum of the
    // members' lengths.
    T length(const bool& envelope = false) const;

    // A new set of every member widened to w (members that grow into each other merge).
    Intervals widen(const T& w) const
        requires std::floating_point<T>;

    // Membership of v in some member: for float sets l <= v < r (the right end
    // outside), for unsigned sets l <= v <= r.
    bool contains(const T& v) const;
    bool contains_right_open(const T& v) const;

    // CDR form: unsigned long count, then l and r of each member in member order.
    bool marshal(ACE_OutputCDR& out) const;
    // Reads the members exactly as stored (not normalised). A count the stream cannot
    // supply throws std::underflow_error "Invalid ACE_Message_Block contents" and
    // leaves the set as it was.
    bool demarshal(ACE_InputCDR& in);
    bool demarshal(ACE_InputCDR& in, const unsigned& /*format_version*/) { return demarshal(in); }

private:
    // Sorted and separated, every member with l <= r; zero-length members allowed.
    bool is_ordered() const;
    bool is_normalised() const;
    // The members in normalised form (a copy).
    std::vector<Intrvl<T>> normalised_members() const;

    std::vector<Intrvl<T>> members_;
};

// Free forms for the CDR helpers of the object model.
template <class T>
bool marshal(ACE_OutputCDR& out, const Intrvl<T>& x)
{
    return x.marshal(out);
}
template <class T>
bool demarshal(ACE_InputCDR& in, Intrvl<T>& x)
{
    return x.demarshal(in);
}
template <class T>
bool demarshal(ACE_InputCDR& in, Intrvl<T>& x, const unsigned& format_version)
{
    return x.demarshal(in, format_version);
}
template <class T>
bool marshal(ACE_OutputCDR& out, const Intervals<T>& x)
{
    return x.marshal(out);
}
template <class T>
bool demarshal(ACE_InputCDR& in, Intervals<T>& x)
{
    return x.demarshal(in);
}
template <class T>
bool demarshal(ACE_InputCDR& in, Intervals<T>& x, const unsigned& format_version)
{
    return x.demarshal(in, format_version);
}

// ---------------------------------------------------------------------------------
// Implementation

namespace orv::detail {

template <class T>
inline bool cdr_write(ACE_OutputCDR& out, const T* values, size_t n)
{
    static_assert(std::same_as<T, float> || std::same_as<T, unsigned>, "Intervals are float or unsigned");
    if constexpr (std::same_as<T, float>)
        return out.write_float_array(values, static_cast<ACE_CDR::ULong>(n));
    else
        return out.write_ulong_array(values, static_cast<ACE_CDR::ULong>(n));
}

template <class T>
inline bool cdr_read(ACE_InputCDR& in, T* values, size_t n)
{
    static_assert(std::same_as<T, float> || std::same_as<T, unsigned>, "Intervals are float or unsigned");
    return orv_cdr::read_array(in, values, static_cast<ACE_CDR::ULong>(n));
}

} // namespace orv::detail

template <class T>
bool Intrvl<T>::marshal(ACE_OutputCDR& out) const
{
    const T ends[2] = {l_, r_};
    return orv::detail::cdr_write(out, ends, 2) && out.good_bit();
}

template <class T>
bool Intrvl<T>::demarshal(ACE_InputCDR& in)
{
    T ends[2] = {};
    if (orv::detail::cdr_read(in, ends, 2)) {
        l_ = ends[0];
        r_ = ends[1];
    }
    return in.good_bit();
}

template <class T>
Intrvl<T> Intervals<T>::operator[](const size_t& i) const
{
    if (i >= members_.size())
        ORV_THROW(std::out_of_range, "Intervals<T> operator[](const size_t&)");
    return members_[i];
}

template <class T>
T Intervals<T>::l() const
{
    if (members_.empty())
        ORV_THROW(std::underflow_error, "Intervals<T> l()");
    return members_.front().l();
}

template <class T>
T Intervals<T>::r() const
{
    if (members_.empty())
        ORV_THROW(std::underflow_error, "Intervals<T> r()");
    return members_.back().r();
}

template <class T>
Intervals<T>& Intervals<T>::add(const Intrvl<T>& x)
{
    if (members_.empty() || members_.back().r() < x.l()) {
        members_.push_back(x);
        return *this;
    }
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (x.r() < it->l()) {
            members_.insert(it, x);
            normalise();
            return *this;
        }
        if (x.overlaps(*it) || x.touches(*it)) {
            it->join(x);
            normalise();
            return *this;
        }
    }
    members_.push_back(x);
    normalise();
    return *this;
}

template <class T>
Intervals<T>& Intervals<T>::merge(const Intervals& o)
{
    const std::vector<Intrvl<T>> others(o.members_); // o may be this set
    for (const auto& x : others)
        add(x);
    return *this;
}

template <class T>
bool Intervals<T>::is_ordered() const
{
    for (size_t i = 0; i < members_.size(); ++i) {
        if (!(members_[i].l() <= members_[i].r()))
            return false;
        if (i > 0 && !(members_[i - 1].r() < members_[i].l()))
            return false;
    }
    return true;
}

template <class T>
bool Intervals<T>::is_normalised() const
{
    return is_ordered() && std::none_of(members_.begin(), members_.end(), [](const Intrvl<T>& m) { return m.empty(); });
}

template <class T>
void Intervals<T>::normalise()
{
    if (is_normalised())
        return;
    // Empty members go first, so that every member left has ordered, comparable ends
    // and (l, r) is a strict weak ordering for the sort.
    std::erase_if(members_, [](const Intrvl<T>& m) { return m.empty(); });
    std::sort(members_.begin(), members_.end(), [](const Intrvl<T>& a, const Intrvl<T>& b) {
        return a.l() < b.l() || (a.l() == b.l() && a.r() < b.r());
    });
    size_t kept = 0;
    for (const auto& m : members_) {
        if (kept > 0 && !(members_[kept - 1].r() < m.l()))
            members_[kept - 1].join(m);
        else
            members_[kept++] = m;
    }
    members_.resize(kept);
}

template <class T>
std::vector<Intrvl<T>> Intervals<T>::normalised_members() const
{
    Intervals copy(*this);
    copy.normalise();
    return std::move(copy.members_);
}

template <class T>
Intervals<T>& Intervals<T>::operator+=(const T& v)
{
    for (auto& m : members_)
        m += v;
    return *this;
}

template <class T>
Intervals<T>& Intervals<T>::operator-=(const T& v)
{
    for (auto& m : members_)
        m -= v;
    return *this;
}

template <class T>
Intervals<T> Intervals<T>::operator+(const T& v) const
{
    Intervals moved(*this);
    moved += v;
    return moved;
}

template <class T>
Intervals<T>& Intervals<T>::clip(const Intrvl<T>& range)
{
    return intersect(Intervals(range));
}

template <class T>
Intervals<T>& Intervals<T>::intersect(const Intervals& o)
{
    // On normalised operands this yields every positive-length overlap of a member of
    // this set with a member of o, in ascending order. Operands that are not
    // normalised are read as the union of their members.
    const std::vector<Intrvl<T>> a = normalised_members();
    const std::vector<Intrvl<T>> b = o.normalised_members();
    std::vector<Intrvl<T>> pieces;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const T lo = std::max(a[i].l(), b[j].l());
        const T hi = std::min(a[i].r(), b[j].r());
        if (lo < hi)
            pieces.emplace_back(lo, hi);
        if (a[i].r() < b[j].r())
            ++i;
        else
            ++j;
    }
    members_ = std::move(pieces);
    return *this;
}

template <class T>
Intervals<T>& Intervals<T>::subtract(const Intrvl<T>& x)
{
    if (members_.empty())
        return *this;
    // The walk below needs members in order; stored members that are not are read
    // as the union they cover.
    if (!is_ordered())
        normalise();
    if (members_.empty() || !(members_.front().l() < x.r() && x.l() < members_.back().r()))
        return *this;

    // first: the first member that reaches x.l; last: the last member that starts by x.r.
    const size_t n = members_.size();
    size_t first = 0;
    while (first < n && !(members_[first].r() >= x.l()))
        ++first;
    size_t last = n;
    while (last > 0 && !(members_[last - 1].l() <= x.r()))
        --last;
    if (first == n || last == 0 || first > last - 1)
        return *this; // x lies in a gap between members

    const Intrvl<T> left(members_[first].l(), x.l());
    const Intrvl<T> right(x.r(), members_[last - 1].r());
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first),
                   members_.begin() + static_cast<std::ptrdiff_t>(last));
    add(left);
    add(right);
    normalise();
    return *this;
}

template <class T>
Intervals<T> Intervals<T>::complement(const Intrvl<T>& range) const
{
    if (range.empty()) {
        // Subtracting every member from the one-member set {range}.
        Intervals result(range);
        for (const auto& m : members_)
            result.subtract(m);
        return result;
    }
    // The same result in one walk over the normalised members: the stretches of range
    // between them.
    Intervals result;
    T pos = range.l();
    for (const auto& m : normalised_members()) {
        if (!(range.r() > m.l()))
            break;
        if (m.r() <= pos)
            continue;
        if (pos < m.l())
            result.members_.emplace_back(pos, m.l());
        pos = m.r();
        if (!(pos < range.r()))
            break;
    }
    if (pos < range.r())
        result.members_.emplace_back(pos, range.r());
    return result;
}

template <class T>
Intrvl<T> Intervals<T>::envelope() const
{
    if (members_.empty())
        return Intrvl<T>();
    return Intrvl<T>(members_.front().l(), members_.back().r());
}

template <class T>
T Intervals<T>::length(const bool& envelope) const
{
    if (members_.empty())
        return T(0);
    if (envelope)
        return this->envelope().length();
    T sum = T(0);
    for (const auto& m : members_)
        sum += m.length();
    return sum;
}

template <class T>
Intervals<T> Intervals<T>::widen(const T& w) const
    requires std::floating_point<T>
{
    Intervals result;
    if constexpr (std::floating_point<T>) { // some compilers instantiate the body regardless
        for (const auto& m : members_)
            result.add(m.widened(w));
    }
    return result;
}

template <class T>
bool Intervals<T>::contains(const T& v) const
{
    if constexpr (std::floating_point<T>)
        return contains_right_open(v);
    else
        return std::any_of(members_.begin(), members_.end(), [&](const Intrvl<T>& m) { return m.contains(v); });
}

template <class T>
bool Intervals<T>::contains_right_open(const T& v) const
{
    return std::any_of(members_.begin(), members_.end(),
                       [&](const Intrvl<T>& m) { return m.contains_right_open(v); });
}

template <class T>
bool Intervals<T>::marshal(ACE_OutputCDR& out) const
{
    std::vector<T> ends;
    ends.reserve(2 * members_.size());
    for (const auto& m : members_) {
        ends.push_back(m.l_);
        ends.push_back(m.r_);
    }
    out.write_ulong(static_cast<ACE_CDR::ULong>(members_.size()));
    if (!ends.empty())
        orv::detail::cdr_write(out, ends.data(), ends.size());
    return out.good_bit();
}

template <class T>
bool Intervals<T>::demarshal(ACE_InputCDR& in)
{
    ACE_CDR::ULong count = 0;
    orv_cdr::need(in, 4);
    in.read_ulong(count);
    // Each member takes 8 bytes; a count the rest of the stream cannot hold is damage.
    if (!in.good_bit() || !orv_cdr::fits(in, count, 2 * sizeof(T)))
        ORV_THROW(std::underflow_error, "Invalid ACE_Message_Block contents");
    std::vector<T> ends(2 * static_cast<size_t>(count));
    if (count > 0 && !orv::detail::cdr_read(in, ends.data(), ends.size()))
        ORV_THROW(std::underflow_error, "Invalid ACE_Message_Block contents");
    std::vector<Intrvl<T>> read;
    read.reserve(count);
    for (size_t i = 0; i < count; ++i)
        read.push_back(Intrvl<T>(ends[2 * i], ends[2 * i + 1], typename Intrvl<T>::as_stored{}));
    members_ = std::move(read);
    return in.good_bit();
}

extern template class Intrvl<float>;
extern template class Intrvl<unsigned>;
extern template class Intervals<float>;
extern template class Intervals<unsigned>;
