#pragma once

#include <QStringList>

#include <memory>

class MainWindow;

// The whole program: adapters, the window model and its views, wired together.
class VelkinApp {
public:
    explicit VelkinApp(const QStringList& arguments);
    ~VelkinApp();
    MainWindow& window();
    struct Parts;
    Parts& parts();

private:
    std::unique_ptr<Parts> m;
};
