'''A stand-in of the freedesktop screen-saver service (org.freedesktop.ScreenSaver) for tests, a
python3-dbusmock template: Inhibit hands out the cookies 1, 2, ... and UnInhibit takes one back;
an unknown cookie is refused. The mock method AnswerAfter(milliseconds) makes Inhibit answer late.'''

import time

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.next_cookie = 1
    mock.held = set()
    mock.answer_delay = 0


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='u')
def Inhibit(self, _application, _reason):
    time.sleep(self.answer_delay)
    cookie = self.next_cookie
    self.next_cookie += 1
    self.held.add(cookie)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def UnInhibit(self, cookie):
    if cookie not in self.held:
        raise dbus.exceptions.DBusException(f'no inhibition {cookie}', name='org.freedesktop.DBus.Error.InvalidArgs')
    self.held.remove(cookie)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def AnswerAfter(self, milliseconds):
    self.answer_delay = int(milliseconds) / 1000
