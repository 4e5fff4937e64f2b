// Speed buttons: a disabled one shows a faint caption whatever the style and palette.
#include "vcl/buttons.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace vcl;

namespace {

// Puts the application's style and palette back as they were.
class StyleGuard {
public:
    StyleGuard() : style_(QApplication::style()->name()) {}
    ~StyleGuard()
    {
        QApplication::setStyle(style_);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    StyleGuard(const StyleGuard&) = delete;
    StyleGuard& operator=(const StyleGuard&) = delete;

private:
    QString style_;
};

// The caption's ink inside the bevel: how far its most distant pixel lies from the face
// colour (the sum of the channel differences) and its darkest grey level.
struct Ink {
    int contrast = 0;
    int darkest = 255;
};

Ink CaptionInk(TSpeedButton& button)
{
    const QImage image = button.grab().toImage();
    const QColor face = image.pixelColor(image.width() / 2, 3);
    Ink ink;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink.contrast = std::max(ink.contrast, std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) +
                                                      std::abs(c.blue() - face.blue()));
            ink.darkest = std::min(ink.darkest, qGray(c.rgb()));
        }
    return ink;
}

// A palette that gives the disabled texts the colour of the active ones.
QPalette SameDisabledText(QPalette palette)
{
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::PlaceholderText})
        palette.setColor(role, Qt::black);
    return palette;
}

// Light text on a dark face.
QPalette Dark()
{
    QPalette palette(QColor(50, 50, 50));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(role, Qt::white);
    return palette;
}

TEST(SpeedButton, ADisabledCaptionIsFaintUnderEveryStyleAndPalette)
{
    const StyleGuard guard;
    QWidget window;
    auto* enabled = new TSpeedButton(&window);
    auto* disabled = new TSpeedButton(&window);
    for (TSpeedButton* b : {enabled, disabled}) {
        b->SetCaption(QStringLiteral("&Undo"));
        b->SetBounds(b == enabled ? 0 : 40, 0, 36, 21);
    }
    disabled->SetEnabled(false);
    for (const QString& style : QStyleFactory::keys()) {
        QApplication::setStyle(style);
        const QPalette standard = QApplication::style()->standardPalette();
        const struct {
            const char* name;
            QPalette palette;
            bool light;
        } palettes[] = {{"standard", standard, true}, {"same disabled text", SameDisabledText(standard), true},
                        {"dark", Dark(), false}};
        for (const auto& p : palettes) {
            SCOPED_TRACE(style.toStdString() + ", " + p.name + " palette");
            QApplication::setPalette(p.palette);
            for (const TColor font : {clWindowText, clRed}) {
                SCOPED_TRACE(font == clRed ? "red caption" : "plain caption");
                enabled->GetFont()->SetColor(font);
                disabled->GetFont()->SetColor(font);
                const Ink on = CaptionInk(*enabled);
                const Ink off = CaptionInk(*disabled);
                ASSERT_GT(on.contrast, 200) << "the enabled caption is drawn";
                EXPECT_GT(off.contrast, 60) << "the disabled caption is drawn";
                EXPECT_LT(off.contrast * 4, on.contrast * 3) << "the disabled caption stands out less";
                if (p.light && font == clWindowText) {
                    EXPECT_GT(off.darkest, on.darkest + 80) << "the disabled caption is clearly lighter";
                }
            }
        }
    }
}

} // namespace
