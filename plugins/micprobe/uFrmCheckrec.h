#pragma once
// The device test's window: plays a sample chosen at random (a picture and its sentence),
// gives a short signal, records the learner, has the engine judge the recording and shows
// "成功" or "失败". A passed test stores the recording volume through the model, a failed one
// 0. It closes only by one of its close buttons and then sends the host ("goto::", "_kill").
//
// The host's speech manager raises its events on worker threads: their handlers only post
// WM_SPEECH_NOTIFY to the form; every control changes on the user-interface thread.
#include <QDialog>
#include <QEvent>
#include <QPoint>
#include <cstdint>
#include <string>

#include "plugins/micprobe/uCheckrecRules.h"

class QLabel;
class QTimer;
class TPageControl;
class TPercentBar;
class TPictureButton;
class TSpeechMgr;

// WM_SPEECH_NOTIFY as an event of the form.
class TSpeechNotifyEvent : public QEvent {
public:
    TSpeechNotifyEvent(intptr_t wParam, intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(WM_SPEECH_NOTIFY)), WParam(wParam), LParam(lParam) {}
    intptr_t WParam;
    intptr_t LParam;
};

// The full path of the loaded library named ModuleName (".dll" read as ".so"): this library
// answers to its own file name, wherever it was loaded from; "" for any other name.
std::string GetModulePath(const std::string& ModuleName);

class TFrmCheckrec : public QDialog {
public:
    // FormCreate: lays the form out with its pictures, from "skin" beside the library.
    TFrmCheckrec();
    ~TFrmCheckrec() override;

    // Controls, named as in the form.
    TPageControl* pct1;
    QWidget* tbsh0;
    QLabel* imgBg1;
    TPercentBar* prgTimeloss;
    QLabel* imgRec;
    QLabel* imgPlay;
    QLabel* lblSpeech;
    QLabel* imgContent;
    TPictureButton* btnQuit;
    TPictureButton* btnStart;
    QWidget* pnlVolume;
    QLabel* imgBack;
    QLabel* imgFront;
    QWidget* tbsh1;
    QLabel* lbl2;
    QLabel* imgBg2;
    TPictureButton* btn2;
    TPictureButton* btnFinish;
    QWidget* tbsh2;
    QLabel* lbl3;
    QLabel* imgBg3;
    TPictureButton* btn4;
    TPictureButton* btnExit;
    TPictureButton* btnRetry;
    QTimer* tmrPlay;

    TSpeechMgr* SpeechMgr = nullptr;  // the host's, not owned
    std::string DllDir;                // with a trailing "/"
    std::string RecordDir;             // where the recording goes, with a trailing "/"
    bool CanClose = false;
    std::string SampleFile;
    int32_t RecordSeconds = 0;

    void ShowStep(TCheckrecStep Step);
    void btnStartClick();
    void btnQuitClick();
    void btnRetryClick();
    void tmrPlayTimer();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public:
    // The keyboard's way out (Escape) asks as a close does.
    void reject() override;

private:
    void FormShow();
    bool FormCloseQuery() const { return CanClose; }
    void FormClose();
    void SetRoundRegion();
    void LoadRandomSample();
    // The installation's temporary folder from the host's layout: the module's folder may be
    // read-only. Beside the library only when the host hands no layout.
    std::string RecordFolder() const;
    void AttachSpeechEvents();
    void DetachSpeechEvents();
    // The test cannot run (no sample, no speech manager): the failed page without storing.
    void ShowCannotTest(const char* Reason, const std::string& Subject);
    void Post(int Kind, intptr_t LParam);
    void SpeechNotify(int Kind, intptr_t LParam);
    // Any page background: the window follows the mouse.
    void imgBg1MouseDown(const QPoint& GlobalPos);

    // Speech-manager handlers (worker threads): post only.
    void SpeechPlayEnd(const std::string& FileName);
    void SpeechPlayPosition(int32_t Position);
    void SpeechRecordChecked(const std::string& FileName, int32_t Result, int32_t Detail);
    void SpeechRecordTime(int32_t Seconds);
    void SpeechEnergy(int32_t Level);
    // The judge of the recording (worker thread): 0 usable, 1 not.
    int32_t SpeechCheckRecord(const std::string& FileName, int32_t& Detail);

    QLabel* Picture(QWidget* parent, const QString& file, const QRect& where, const char* name);
    TPictureButton* Button(QWidget* parent, const QString& pictures, const QRect& where, const char* name);

    QString pictureFolder_;
    int sample_ = 0;
    bool dragging_ = false;  // moving the window by hand where the system cannot
    QPoint dragOffset_;
};
