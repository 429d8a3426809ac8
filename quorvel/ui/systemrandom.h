#pragma once

#include "ports.h"

#include <random>

class SystemRandom : public RandomSource {
public:
    void reseedFromClock() override;
    double next() override;

private:
    std::mt19937_64 m_engine{std::random_device{}()};
};
