#pragma once
// An ordered sequence kept in blocks of bounded size, so that inserting or
// erasing in the middle moves at most one block instead of the whole tail.
// Positional access finds its block by a binary search over block starts.
// The result rows use it: records arrive in random order and each goes to its
// sorted place, which in one flat array costs a shift of half the rows per row.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace harvexa {

template <typename T>
class BlockedSequence
{
public:
    static constexpr std::size_t BlockMax = 512;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const T &operator[](std::size_t i) const
    {
        const std::size_t b = blockOf(i);
        return m_blocks[b][i - m_starts[b]];
    }
    T &operator[](std::size_t i)
    {
        const std::size_t b = blockOf(i);
        return m_blocks[b][i - m_starts[b]];
    }
    const T &at(std::size_t i) const
    {
        if (i >= m_size)
            throw std::out_of_range("BlockedSequence::at");
        return (*this)[i];
    }
    const T &back() const { return m_blocks.back().back(); }

    // As std::upper_bound on a sorted sequence: the first position p with
    // less(value, element p), or size() when there is none.
    template <typename V, typename Less>
    std::size_t upperBound(const V &value, Less less) const
    {
        // The first block whose last element is above value holds the answer.
        const auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), value,
                                            [&](const V &v, const std::vector<T> &b) { return less(v, b.back()); });
        if (block == m_blocks.end())
            return m_size;
        const std::size_t b = std::size_t(block - m_blocks.begin());
        const auto inner = std::upper_bound(block->begin(), block->end(), value, less);
        return m_starts[b] + std::size_t(inner - block->begin());
    }

    void insert(std::size_t position, const T &value)
    {
        if (m_blocks.empty()) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(BlockMax);
            m_starts.push_back(0);
        }
        // A position at a block boundary goes to the end of the block before it.
        std::size_t b = position == m_size ? m_blocks.size() - 1 : blockOf(position);
        if (position != m_size && position == m_starts[b] && b > 0)
            --b;
        std::vector<T> &block = m_blocks[b];
        block.insert(block.begin() + std::ptrdiff_t(position - m_starts[b]), value);
        ++m_size;
        for (std::size_t k = b + 1; k < m_starts.size(); ++k)
            ++m_starts[k];
        if (block.size() > BlockMax)
            split(b);
    }

    // Erases the positions [first, last).
    void erase(std::size_t first, std::size_t last)
    {
        while (last > first) {
            const std::size_t b = blockOf(last - 1);
            std::vector<T> &block = m_blocks[b];
            const std::size_t from = std::max(first, m_starts[b]);
            block.erase(block.begin() + std::ptrdiff_t(from - m_starts[b]),
                        block.begin() + std::ptrdiff_t(last - m_starts[b]));
            const std::size_t removed = last - from;
            m_size -= removed;
            for (std::size_t k = b + 1; k < m_starts.size(); ++k)
                m_starts[k] -= removed;
            if (block.empty()) {
                m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
                m_starts.erase(m_starts.begin() + std::ptrdiff_t(b));
            }
            last = from;
        }
    }

    // Replaces the contents with `values`, in their order.
    void assign(std::vector<T> values)
    {
        m_blocks.clear();
        m_starts.clear();
        m_size = values.size();
        for (std::size_t i = 0; i < values.size(); i += BlockMax / 2) {
            const std::size_t end = std::min(values.size(), i + BlockMax / 2);
            m_starts.push_back(i);
            m_blocks.emplace_back(values.begin() + std::ptrdiff_t(i), values.begin() + std::ptrdiff_t(end));
        }
    }

    std::vector<T> toVector() const
    {
        std::vector<T> out;
        out.reserve(m_size);
        for (const std::vector<T> &block : m_blocks)
            out.insert(out.end(), block.begin(), block.end());
        return out;
    }

    // Calls f on every element in order; stops early when f returns false.
    template <typename F>
    bool allOf(F f) const
    {
        for (const std::vector<T> &block : m_blocks) {
            for (const T &value : block) {
                if (!f(value))
                    return false;
            }
        }
        return true;
    }

private:
    std::size_t blockOf(std::size_t i) const
    {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), i);
        return std::size_t(it - m_starts.begin()) - 1;
    }

    void split(std::size_t b)
    {
        std::vector<T> &block = m_blocks[b];
        const std::size_t half = block.size() / 2;
        std::vector<T> tail(block.begin() + std::ptrdiff_t(half), block.end());
        tail.reserve(BlockMax);
        block.erase(block.begin() + std::ptrdiff_t(half), block.end());
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(tail));
        m_starts.insert(m_starts.begin() + std::ptrdiff_t(b + 1), m_starts[b] + half);
    }

    std::vector<std::vector<T>> m_blocks; // none empty
    std::vector<std::size_t> m_starts; // position of each block's first element
    std::size_t m_size = 0;
};

} // namespace harvexa
