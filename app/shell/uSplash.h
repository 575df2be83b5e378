#pragma once
// The splash window shown while the program starts: one picture, centred, no border.
#include <QWidget>

class QLabel;

class TFrmSpalsh : public QWidget {
public:
    TFrmSpalsh();
    QLabel* img1;
};
