// The preview window tests' entry: one QApplication (with the shared OpenGL
// contexts the web view needs) for every test of the binary, on the virtual
// display the test runs under.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
