// The program icon comes from the resources built into the window: every size the desktop
// asks for, drawn (not empty).
#include <gtest/gtest.h>

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include "viewer/qt/run_window.h"

namespace orvanta::test {
namespace {

TEST(ProgramIcon, EverySizeIsThereAndDrawn) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The middle is the satellite, not a transparent hole.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200);
    }
}

}  // namespace
}  // namespace orvanta::test
