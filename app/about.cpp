#include "app/about.h"

#include <QPainter>

using namespace vcl;

TfrmAbout* frmAbout = nullptr;

namespace {

// The box's picture: a few strain traces of a passing vehicle.
QImage Picture()
{
    QImage image(473, 308, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QColor colours[] = {QColor(0, 0, 255), QColor(0, 128, 0), QColor(255, 0, 0)};
    for (int c = 0; c < 3; ++c) {
        p.setPen(QPen(colours[c], 2));
        QPointF last(0, 0);
        for (int x = 0; x < 473; ++x) {
            double y = 240 - 40 * c;
            for (int axle = 0; axle < 5; ++axle) {
                const double centre = 120 + axle * 45 + c * 20;
                y -= 60 * std::exp(-(x - centre) * (x - centre) / 300.0);
            }
            const QPointF point(x, y);
            if (x > 0)
                p.drawLine(last, point);
            last = point;
        }
    }
    return image;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsToolWindow);
    SetCaption(QStringLiteral("About"));
    SetClientWidth(488);
    SetClientHeight(452);
    GetFont()->SetName(QStringLiteral("Tahoma"));
    GetFont()->SetHeight(-11);

    Image1 = new TImage(this);
    Image1->SetLeft(8);
    Image1->SetTop(10);
    Image1->SetPicture(Picture());
    Label1 = new TLabel(this);
    Label1->GetFont()->SetName(QStringLiteral("Arial Black"));
    Label1->GetFont()->SetHeight(-21);
    Label1->SetLeft(16);
    Label1->SetTop(324);
    Label1->SetCaption(QStringLiteral("Orvel Vento Event Viewer and Exporter"));
    lblAuthor = new TLabel(this);
    lblAuthor->SetLeft(68);
    lblAuthor->SetTop(368);
    Button1 = new TButton(this);
    Button1->SetBounds(191, 419, 105, 25);
    Button1->SetCaption(QStringLiteral("Ok"));
    Button1->ModalResult = mrOk;

    lblAuthor->SetCaption(QStringLiteral("Written by the station's software developers\n  in cooperation with the Orvel team"));
    lblAuthor->SetLeft((GetClientWidth() - lblAuthor->GetWidth()) / 2);
}
