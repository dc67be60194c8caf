#pragma once

// Fixed-size vector of N components of type T: two ints for positions and
// sizes, two doubles for values.
//
// Text form: the components separated by one blank, nothing after the last;
// a double that is not finite (NaN or an infinity) is written as 0 so that
// the reader never meets a token it cannot read. Extraction reads N values
// with ordinary formatted extraction.

#include <cmath>
#include <cstddef>
#include <istream>
#include <ostream>
#include <type_traits>

namespace kesh::math {

template <std::size_t N, typename T>
struct vector {
    static_assert(N > 0, "a vector needs at least one component");

    T v[N]{};

    constexpr vector() = default;
    template <typename... Args>
        requires(sizeof...(Args) == N && (std::is_convertible_v<Args, T> && ...))
    constexpr vector(Args... args) : v{static_cast<T>(args)...} {}

    static constexpr std::size_t size() { return N; }

    constexpr T& operator[](std::size_t i) { return v[i]; }
    constexpr const T& operator[](std::size_t i) const { return v[i]; }

    constexpr T& x() { return v[0]; }
    constexpr const T& x() const { return v[0]; }
    constexpr T& y()
        requires(N >= 2)
    {
        return v[1];
    }
    constexpr const T& y() const
        requires(N >= 2)
    {
        return v[1];
    }

    constexpr vector& operator+=(const vector& o) {
        for (std::size_t i = 0; i < N; ++i) v[i] += o.v[i];
        return *this;
    }
    constexpr vector& operator-=(const vector& o) {
        for (std::size_t i = 0; i < N; ++i) v[i] -= o.v[i];
        return *this;
    }
    constexpr vector& operator*=(T s) {
        for (std::size_t i = 0; i < N; ++i) v[i] *= s;
        return *this;
    }
    friend constexpr vector operator+(vector a, const vector& b) { return a += b; }
    friend constexpr vector operator-(vector a, const vector& b) { return a -= b; }
    friend constexpr vector operator*(vector a, T s) { return a *= s; }
    friend constexpr bool operator==(const vector& a, const vector& b) {
        for (std::size_t i = 0; i < N; ++i)
            if (!(a.v[i] == b.v[i])) return false;
        return true;
    }
};

using vector2i = vector<2, int>;
using vector2d = vector<2, double>;

template <std::size_t N, typename T>
std::ostream& operator<<(std::ostream& out, const vector<N, T>& value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out << ' ';
        if constexpr (std::is_floating_point_v<T>) {
            out << (std::isfinite(value.v[i]) ? value.v[i] : T(0));
        } else {
            out << value.v[i];
        }
    }
    return out;
}

template <std::size_t N, typename T>
std::istream& operator>>(std::istream& in, vector<N, T>& value) {
    for (std::size_t i = 0; i < N; ++i) in >> value.v[i];
    return in;
}

inline std::istream& read_vector2i(std::istream& in, vector2i& value) {
    return in >> value;
}

inline std::ostream& write_vector2d(std::ostream& out, const vector2d& value) {
    return out << value;
}

}  // namespace kesh::math
