// The upload tests run on a Qt event loop; proxies of the environment are left out so
// every request goes straight to the test's own server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
