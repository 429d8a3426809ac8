#include "systemrandom.h"

#include <QDateTime>

void SystemRandom::reseedFromClock() {
    m_engine.seed(quint64(QDateTime::currentMSecsSinceEpoch()));
}

double SystemRandom::next() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}
