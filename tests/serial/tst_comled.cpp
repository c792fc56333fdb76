// The status lamp against a port on a pseudo-terminal: which notifications move it, what
// attaching and detaching do to its state, its pictures as drawn, and ports or lamps that
// go away first.

#include "LampLog.h"
#include "PortTestSupport.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

namespace {

// Any pixel of this colour in a grab counts as panel showing through; every other colour counts as
// the lamp, so it has to differ from blue, green and the stored pictures' opaque pixels.
const QColor PanelColour(0x82, 0xD0, 0xFF);

// A lamp on a panel of a known colour, which shows through the lamp's transparent pixels.
struct LampOnPanel {
    // The panel fills its own background with the colour, and its 100 by 100 size leaves room for
    // the largest lamp size the tests use, 41 by 18.
    LampOnPanel() {
        QPalette palette;
        palette.setColor(QPalette::Window, PanelColour);
        Panel.setPalette(palette);
        Panel.setAutoFillBackground(true);
        Panel.resize(100, 100);
    }
    // Grabs only the lamp's area, so coordinates in the result are the lamp's own, with (0, 0) at
    // its top-left corner.
    QImage Drawn() { return Led.grab().toImage(); }

    QWidget Panel;
    // Declared after Panel so the panel exists when the lamp is parented to it; members are
    // destroyed in reverse order, so the lamp leaves the panel's children before the panel goes
    // and is not deleted twice.
    TComLed Led{&Panel};
};

// The lamp's state at each of its paint events.
class PaintLog : public QObject {
public:
    // The filter sees each paint event before the lamp handles it, so it records the state the
    // lamp is about to draw.
    explicit PaintLog(TComLed &led) : FLed(led) { led.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            States << FLed.State();
        // Returning false lets the paint go on to the lamp as usual.
        return false;
    }
    // One entry per paint event, in the order they arrived.
    QList<TLedState> States;

private:
    // Held by reference: a log must not outlive the lamp it watches.
    TComLed &FLed;
};

// Converted to RGB32 so that QImage equality compares only pixels, not format or alpha.
QImage StoredPicture(const QString &name) {
    return QImage(":/resources/" + name + ".xpm").convertToFormat(QImage::Format_RGB32);
}

// Same format as StoredPicture, so a lamp's picture and a stored one compare equal exactly when
// their pixels do.
QImage Rgb(const QPixmap &picture) {
    return picture.toImage().convertToFormat(QImage::Format_RGB32);
}

// A 15 by 15 blue picture whose lower-left pixel, and one more, are green.
QPixmap BlueWithGreenKey() {
    QImage image(15, 15, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The lower-left pixel sets the key colour.
    image.setPixelColor(0, 14, Qt::green);
    // A second pixel of the key colour, away from the corner, shows the key applies to every
    // matching pixel rather than just the corner.
    image.setPixelColor(3, 3, Qt::green);
    return QPixmap::fromImage(image);
}

} // namespace

class TestComLed : public QObject {
    Q_OBJECT

private slots:
    void newLamp() {
        TComLed led;
        // 25 by 25 around a 15 by 15 picture leaves a 5 pixel margin on each side, the (5, 5)
        // corner the centring rows expect.
        QCOMPARE(led.size(), QSize(25, 25));
        QCOMPARE(led.LedSignal(), lsConn);
        QCOMPARE(led.Kind(), lkRedLight);
        QCOMPARE(led.State(), lsOff);
        QCOMPARE(led.RingDuration(), 1000);
        QVERIFY(!led.ComPort());
        QCOMPARE(Rgb(led.GlyphOn()), StoredPicture("LEDREDON"));
        QCOMPARE(Rgb(led.GlyphOff()), StoredPicture("LEDREDOFF"));
    }

    // The pictures come from the lamp's own library, linked statically into this test.
    void storedPicturesPerKind_data() {
        QTest::addColumn<TLedKind>("kind");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        QTest::newRow("red") << lkRedLight << "LEDREDON"
                             << "LEDREDOFF";
        QTest::newRow("green") << lkGreenLight << "LEDGREENON"
                               << "LEDGREENOFF";
        QTest::newRow("blue") << lkBlueLight << "LEDBLUEON"
                              << "LEDBLUEOFF";
        QTest::newRow("yellow") << lkYellowLight << "LEDYELLOWON"
                                << "LEDYELLOWOFF";
        QTest::newRow("purple") << lkPurpleLight << "LEDPURPLEON"
                                << "LEDPURPLEOFF";
        QTest::newRow("bulb") << lkBulb << "LEDBULBON"
                              << "LEDBULBOFF";
        // Nothing is loaded for a custom lamp: it keeps what it has until it is given pictures.
        QTest::newRow("custom keeps the new lamp's red") << lkCustom << "LEDREDON"
                                                         << "LEDREDOFF";
    }
    void storedPicturesPerKind() {
        QFETCH(TLedKind, kind);
        QFETCH(QString, on);
        QFETCH(QString, off);
        TComLed led;
        led.SetKind(kind);
        // Every stored picture is 15 by 15, the size the centring rows assume.
        QCOMPARE(led.GlyphOn().size(), QSize(15, 15));
        QCOMPARE(Rgb(led.GlyphOn()), StoredPicture(on));
        QCOMPARE(Rgb(led.GlyphOff()), StoredPicture(off));
        // On and off must differ, or a lamp that swapped them would still pass.
        QVERIFY(StoredPicture(on) != StoredPicture(off));
    }

    // For a built-in kind the setters are ignored; a custom lamp takes a new on picture and keeps
    // the off picture it had; switching back to a built-in kind reloads that kind's pictures.
    void picturesAreAssignedOnlyToACustomLamp() {
        TComLed led;
        led.SetKind(lkGreenLight);
        led.SetGlyphOn(BlueWithGreenKey());
        led.SetGlyphOff(BlueWithGreenKey());
        QCOMPARE(Rgb(led.GlyphOn()), StoredPicture("LEDGREENON"));
        QCOMPARE(Rgb(led.GlyphOff()), StoredPicture("LEDGREENOFF"));

        led.SetKind(lkCustom);
        led.SetGlyphOn(BlueWithGreenKey());
        QCOMPARE(Rgb(led.GlyphOn()), Rgb(BlueWithGreenKey()));
        QCOMPARE(Rgb(led.GlyphOff()), StoredPicture("LEDGREENOFF"));

        led.SetKind(lkYellowLight);
        QCOMPARE(Rgb(led.GlyphOn()), StoredPicture("LEDYELLOWON"));
    }

    // Every pixel of the lower-left pixel's colour is transparent, wherever it lies.
    void pictureIsCentredAndKeyedOnItsLowerLeftPixel_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeft");
        // The expected corner is (size − 15) / 2 rounded down: 25 gives 5.
        QTest::newRow("25 by 25, as created") << QSize(25, 25) << QPoint(5, 5);
        // 24 gives 4 across; 26 gives 5.5, rounded down to 5.
        QTest::newRow("half a pixel is dropped") << QSize(24, 26) << QPoint(4, 5);
        // 41 gives 13 across, 18 gives 1.5, rounded down to 1 down.
        QTest::newRow("wide and low") << QSize(41, 18) << QPoint(13, 1);
        // A lamp smaller than the picture is expected to draw it from its own corner, cut off at
        // the right and bottom.
        QTest::newRow("smaller than the picture") << QSize(11, 9) << QPoint(0, 0);
    }
    void pictureIsCentredAndKeyedOnItsLowerLeftPixel() {
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeft);
        LampOnPanel lamp;
        lamp.Led.resize(size);
        lamp.Led.SetKind(lkCustom);
        lamp.Led.SetGlyphOn(BlueWithGreenKey());
        lamp.Led.SetGlyphOff(BlueWithGreenKey());
        const QImage drawn = lamp.Drawn();
        QRect picture;
        // The union of every non-panel pixel is the bounding box of what was drawn; an empty QRect
        // united with a pixel becomes that pixel.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixelColor(x, y) != PanelColour)
                    picture |= QRect(x, y, 1, 1);
        QCOMPARE(picture.topLeft(), topLeft);
        // The top-left pixel is blue, not the key, so it is drawn.
        QCOMPARE(drawn.pixelColor(topLeft), QColor(Qt::blue));
        // Picture pixel (3, 3) is green like the lower-left key, so the panel shows through.
        QCOMPARE(drawn.pixelColor(topLeft + QPoint(3, 3)), PanelColour);
        // A blue neighbour next to the keyed pixel is still drawn.
        QCOMPARE(drawn.pixelColor(topLeft + QPoint(4, 4)), QColor(Qt::blue));
        // The keyed lower-left pixel lies inside the lamp only when the picture's last row fits;
        // at 11 by 9 it falls outside, so the check is skipped.
        if (picture.bottom() >= topLeft.y() + 14)
            QCOMPARE(drawn.pixelColor(topLeft + QPoint(0, 14)), PanelColour);
    }

    void disabledLampShowsItsDarkPicture_data() {
        QTest::addColumn<TLedState>("state");
        QTest::addColumn<bool>("lampEnabled");
        QTest::addColumn<bool>("panelEnabled");
        QTest::addColumn<bool>("lit");
        QTest::newRow("lit") << lsOn << true << true << true;
        QTest::newRow("dark") << lsOff << true << true << false;
        QTest::newRow("lit but disabled") << lsOn << false << true << false;
        // A disabled parent disables the lamp too, so this row also expects the dark picture.
        QTest::newRow("lit in a disabled panel") << lsOn << true << false << false;
    }
    void disabledLampShowsItsDarkPicture() {
        QFETCH(TLedState, state);
        QFETCH(bool, lampEnabled);
        QFETCH(bool, panelEnabled);
        QFETCH(bool, lit);
        LampOnPanel lamp;
        lamp.Led.SetKind(lkGreenLight);
        lamp.Led.SetState(state);
        lamp.Led.setEnabled(lampEnabled);
        lamp.Panel.setEnabled(panelEnabled);
        // Disabling changes only what is drawn; the state stays as set.
        QCOMPARE(lamp.Led.State(), state);
        // The lamp's middle, well inside its ring.
        const QImage expected = Rgb(lit ? lamp.Led.GlyphOn() : lamp.Led.GlyphOff());
        // Lamp pixel (12, 12) is picture pixel (7, 7) after the 5 pixel offset.
        QCOMPARE(lamp.Drawn().pixel(12, 12), expected.pixel(7, 7));
        // The picture's top-left corner, at the 5 pixel offset, is expected to be keyed out like
        // its lower-left pixel.
        QCOMPARE(lamp.Drawn().pixelColor(5, 5), PanelColour);
    }

    void enabledChangeRepaints() {
        LampOnPanel lamp;
        lamp.Led.SetState(lsOn);
        lamp.Panel.show();
        // Until the window is exposed no paint events arrive, and a paint after setEnabled could
        // not be told apart from the first one.
        QVERIFY(QTest::qWaitForWindowExposed(&lamp.Panel));
        // Installed after exposure so the first paints are not counted.
        PaintLog paints(lamp.Led);
        lamp.Led.setEnabled(false);
        // QTRY_VERIFY spins the event loop until the repaint that setEnabled scheduled has been
        // delivered.
        QTRY_VERIFY(!paints.States.isEmpty());
    }

    void stateIsSetByHandOnlyWithoutAPort() {
        PtyPort port;
        TComLed led;
        LampLog log(led);
        led.SetState(lsOn);
        led.SetState(lsOn);
        led.SetState(lsOff);
        // The second lsOn changes nothing and is not reported, so two sets of lsOn give one entry.
        QCOMPARE(log.States, QList<TLedState>({lsOn, lsOff}));
        QVERIFY(log.SenderWasLamp);

        led.SetComPort(&port.Port);
        // With a port attached, even a closed one, a set by hand is refused with code 19; the
        // state and the log stay as they were.
        const ComFailure failure = FailureOf([&] { led.SetState(lsOn); });
        QCOMPARE(failure.Code, 19);
        QCOMPARE(failure.Message, QString("Cannot change led state if ComPort is selected"));
        QCOMPARE(led.State(), lsOff);
        QCOMPARE(log.States.size(), 2);

        led.SetComPort(nullptr);
        // Detaching lifts the refusal.
        led.SetState(lsOn);
        QCOMPARE(led.State(), lsOn);
    }

    // The port goes through open, received bytes, their read, a write and close; each lamp
    // moves only at its own signal's steps.
    void lampFollowsItsSignal_data() {
        QTest::addColumn<TComLedSignal>("signal");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("connection") << lsConn << QStringList{"open on", "close off"};
        QTest::newRow("received data") << lsRx << QStringList{"receive on", "read off"};
        QTest::newRow("transmit") << lsTx << QStringList{"write on", "write off"};
        // A pseudo-terminal has no modem lines, and so no ring either.
        QTest::newRow("CTS") << lsCTS << QStringList{};
        QTest::newRow("DSR") << lsDSR << QStringList{};
        QTest::newRow("RLSD") << lsRLSD << QStringList{};
        QTest::newRow("ring") << lsRing << QStringList{};
    }
    void lampFollowsItsSignal() {
        QFETCH(TComLedSignal, signal);
        QFETCH(QStringList, changes);
        PtyPort port;
        bool received = false;
        bool transmitEmpty = false;
        // OnRxChar is awaited before the read, so the receive step is over before the step label
        // moves on.
        port.Port.OnRxChar = [&](QObject *, int) { received = true; };
        // OnTxEmpty is awaited for the same reason, so the transmit lamp's on and off both fall
        // inside the write step.
        port.Port.OnTxEmpty = [&](QObject *) { transmitEmpty = true; };
        TComLed led;
        led.SetLedSignal(signal);
        led.SetComPort(&port.Port);
        LampLog log(led);
        QString step;
        QStringList seen;
        // Tags each reported change with the step running when it came, giving strings such as
        // "open on".
        log.OnState = [&](TLedState state) { seen << step + (state == lsOn ? " on" : " off"); };

        step = "open";
        port.Port.Open();
        step = "receive";
        port.Pty.Write("xy");
        QTRY_VERIFY(received);
        step = "read";
        std::string bytes;
        // Reading both bytes empties the input, which is the step the receive lamp goes dark at.
        QCOMPARE(port.Port.ReadString(bytes, 2), 2);
        step = "write";
        port.Port.WriteString("ab");
        QTRY_VERIFY(transmitEmpty);
        step = "close";
        port.Port.Close();
        QCOMPARE(seen, changes);
    }

    void attachingTakesAnOpenPortsSignal_data() {
        QTest::addColumn<TComLedSignal>("signal");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<TLedState>("before");
        QTest::addColumn<TLedState>("after");
        // An open port lights a connection lamp as soon as it is attached.
        QTest::newRow("connection lamp, open port") << lsConn << true << lsOff << lsOn;
        // A closed port leaves the lamp's state as it was, lit or dark.
        QTest::newRow("connection lamp, closed port") << lsConn << false << lsOff << lsOff;
        QTest::newRow("lit lamp, closed port") << lsTx << false << lsOn << lsOn;
        // An open port sets receive, transmit and ring lamps dark, as nothing is pending at attach
        // time.
        QTest::newRow("receive lamp, open port") << lsRx << true << lsOn << lsOff;
        QTest::newRow("transmit lamp, open port") << lsTx << true << lsOn << lsOff;
        QTest::newRow("ring lamp, open port") << lsRing << true << lsOn << lsOff;
        // The line states as the port reads them: a pseudo-terminal's read as off.
        QTest::newRow("CTS lamp, open port") << lsCTS << true << lsOn << lsOff;
        QTest::newRow("DSR lamp, open port") << lsDSR << true << lsOn << lsOff;
        QTest::newRow("RLSD lamp, open port") << lsRLSD << true << lsOn << lsOff;
    }
    void attachingTakesAnOpenPortsSignal() {
        QFETCH(TComLedSignal, signal);
        QFETCH(bool, portOpen);
        QFETCH(TLedState, before);
        QFETCH(TLedState, after);
        PtyPort port;
        if (portOpen)
            port.Port.Open();
        TComLed led;
        led.SetLedSignal(signal);
        led.SetState(before);
        // Attaching takes its state from the port only when the port is open.
        led.SetComPort(&port.Port);
        QCOMPARE(led.ComPort(), &port.Port);
        QCOMPARE(led.State(), after);
    }

    void changingPortsLeavesTheOldOne() {
        PtyPort first;
        PtyPort second;
        first.Port.Open();
        TComLed led;
        led.SetComPort(&first.Port);
        // Attached to an open port, the connection lamp is lit.
        QCOMPARE(led.State(), lsOn);
        // A closed port leaves the state; the first port no longer reaches the lamp.
        led.SetComPort(&second.Port);
        QCOMPARE(led.State(), lsOn);
        first.Port.Close();
        // The first port is detached, so its close does not reach the lamp.
        QCOMPARE(led.State(), lsOn);
        second.Port.Open();
        second.Port.Close();
        // The second port now drives the lamp, and its close darkens it.
        QCOMPARE(led.State(), lsOff);

        second.Port.Open();
        QCOMPARE(led.State(), lsOn);
        led.SetComPort(nullptr);
        // Detaching darkens the lamp even though its port is still open.
        QCOMPARE(led.State(), lsOff);
        second.Port.Close();
        first.Port.Open();
        // Neither port reaches a detached lamp.
        QCOMPARE(led.State(), lsOff);
    }

    // The lamp draws its change inside the notification, before the port goes on.
    void changeIsDrawnBeforeThePortGoesOn() {
        // Declared first so it is destroyed last, after the port it is attached to.
        TComLink next;
        PtyPort port;
        LampOnPanel lamp;
        lamp.Panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lamp.Panel));
        lamp.Led.SetComPort(&port.Port);
        PaintLog paints(lamp.Led);
        QList<TLedState> paintedBeforeNext;
        // Attached after the lamp's own link; the test expects its OnConn to run after the lamp's,
        // and snapshots the paints logged so far.
        next.OnConn = [&](QObject *, bool) { paintedBeforeNext = paints.States; };
        port.Port.AttachLink(&next);
        port.Port.Open();
        QVERIFY(!paintedBeforeNext.isEmpty());
        // The last paint before the next link ran already shows the new state, so the lamp
        // repainted within the notification rather than waiting for the event loop.
        QCOMPARE(paintedBeforeNext.last(), lsOn);
        port.Port.Close();
        QCOMPARE(paintedBeforeNext.last(), lsOff);
        port.Port.DetachLink(&next);
    }

    void loadingChangesTheStateQuietly() {
        PtyPort port;
        port.Port.Open();
        TComLed led;
        led.SetLedSignal(lsTx);
        LampLog log(led);
        led.BeginLoading();
        led.SetState(lsOn);
        // While loading, attaching to an open port does not take the port's state; without
        // loading, an open port would darken a transmit lamp.
        led.SetComPort(&port.Port);
        led.EndLoading();
        QCOMPARE(led.State(), lsOn);
        // Nothing was reported during loading, not even the set to lsOn.
        QVERIFY(log.States.isEmpty());
        led.SetComPort(nullptr);
        // After loading ends the lamp reports again: detaching darkens it with one notification.
        QCOMPARE(log.States, QList<TLedState>({lsOff}));
    }

    void ringKeepsTheLampLitForItsDuration() {
        PtyPort port;
        port.Port.Open();
        TComLed led;
        led.SetLedSignal(lsRing);
        led.SetRingDuration(50);
        led.SetComPort(&port.Port);
        LampLog log(led);
        QElapsedTimer sinceRing;
        sinceRing.start();
        // As the port's ring event does; a pseudo-terminal raises none.
        led.Link().OnRing(&port.Port);
        QCOMPARE(led.State(), lsOn);
        // QTRY_COMPARE runs the event loop so the lamp's timer can fire and darken it.
        QTRY_COMPARE(led.State(), lsOff);
        // Leaves 5 ms of slack below the 50 ms duration for timer precision.
        QVERIFY2(sinceRing.elapsed() >= 45, qPrintable(QString::number(sinceRing.elapsed())));
        QCOMPARE(log.States, QList<TLedState>({lsOn, lsOff}));
    }

    void portDestroyedBeforeTheLamp_data() {
        QTest::addColumn<bool>("portOpen");
        QTest::newRow("open port") << true;
        QTest::newRow("closed port, lit lamp") << false;
    }
    void portDestroyedBeforeTheLamp() {
        QFETCH(bool, portOpen);
        auto port = std::make_unique<PtyPort>();
        if (portOpen)
            port->Port.Open();
        TComLed led;
        led.SetState(lsOn);
        led.SetComPort(&port->Port);
        QCOMPARE(led.State(), lsOn);
        LampLog log(led);
        // Destroying the port detaches the lamp and darkens it with exactly one notification,
        // whether the port was open or the lamp was lit by hand.
        port.reset();
        QVERIFY(!led.ComPort());
        QCOMPARE(log.States, QList<TLedState>({lsOff}));
        // With the port gone the lamp takes a state by hand again, without the code 19 refusal.
        led.SetState(lsOn);
        QCOMPARE(led.State(), lsOn);
    }

    // The port must not call the link of a lamp that is gone (the sanitized build sees it),
    // and works on without it.
    void lampDestroyedBeforeThePort() {
        // Held in unique_ptrs so the test chooses the order of destruction.
        auto port = std::make_unique<PtyPort>();
        auto led = std::make_unique<TComLed>();
        led->SetComPort(&port->Port);
        port->Port.Open();
        // The lamp goes while the port is open and still has its link.
        led.reset();
        port->Port.WriteString("a");
        // The write still reaches the other end of the pseudo-terminal.
        QCOMPARE(port->Pty.Read(1), std::string("a"));
        port->Port.Close();
        QVERIFY(!port->Port.Connected());
        // flock locks belong to an open file description, so the pseudo-terminal's own descriptor
        // can take the lock only after the port's close has released it.
        QVERIFY(FlockFree(port->Pty.Slave()));
        port->Port.Open();
        QVERIFY(port->Port.Connected());
        port.reset();
    }
};

// Creates the application object widget tests need and runs each private slot as a test, each
// _data slot supplying the rows for its namesake.
QTEST_MAIN(TestComLed)
#include "tst_comled.moc"
