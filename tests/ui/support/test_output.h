#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdlib>

namespace orvelle::testing {

// Where window tests leave pictures for reviewers: $ORVELLE_TEST_OUTPUT, else
// test-output/ui below the folder the test runs in (the build's tests/).
inline QString TestOutputFolder() {
  const char* dir = std::getenv("ORVELLE_TEST_OUTPUT");
  const QString folder = dir != nullptr && *dir != '\0' ? QString::fromUtf8(dir)
                                                        : QDir::currentPath() + "/test-output/ui";
  QDir().mkpath(folder);
  return folder;
}

inline void SaveTestPicture(const QImage& image, const QString& name) {
  image.save(TestOutputFolder() + "/" + name + ".png");
}

}  // namespace orvelle::testing
