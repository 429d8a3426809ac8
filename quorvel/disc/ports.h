#pragma once

/// Pseudo-random numbers for random play.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void reseedFromClock() = 0;
    /// Uniform in [0, 1).
    virtual double next() = 0;
};
