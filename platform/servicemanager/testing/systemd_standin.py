'''A stand-in of the systemd manager for tests (a python3-dbusmock template), answering the calls
of the service manager back end as org.freedesktop.systemd1(5) documents them.

Units are the files of one folder (the parameter "unit_folder"): LoadUnit loads a unit from its
file there, or as "not-found", and a unit keeps that state until Reload reads the folder again.
Start and stop jobs end at once; the manager then reports them with JobRemoved, after a report
of another unit's job, and only once a client has called Subscribe.

Mock methods (org.freedesktop.DBus.Mock) set what later calls meet:
  Refuse(method, error): calls of `method` fail with the D-Bus error `error`;
  FinishJobs(method, result): jobs of `method` end with `result` ("failed" ...) instead of "done".
'''

import os

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
UNIT_IFACE = 'org.freedesktop.systemd1.Unit'
SYSTEM_BUS = True

WANTS = '/etc/systemd/system/multi-user.target.wants/'


def load(mock, parameters):
    mock.unit_folder = parameters['unit_folder']
    mock.units = {}
    mock.refusals = {}
    mock.job_results = {}
    mock.subscribed = False
    mock.next_job = 1
    mock.AddProperties(MAIN_IFACE, {'Version': '252'})


def unit_path(name):
    '''The unit's object path, escaped as systemd escapes it ("a.service" -> "a_2eservice").'''
    return MAIN_OBJ + '/unit/' + ''.join(c if c.isascii() and c.isalnum() else '_%02x' % ord(c) for c in name)


def check(mock, method):
    if method in mock.refusals:
        raise dbus.exceptions.DBusException(f'{method} refused', name=mock.refusals[method])


def unit_file(mock, name):
    path = os.path.join(mock.unit_folder, name)
    return path if os.path.isfile(path) else ''


def read_unit(mock, name):
    '''The unit's load state and file, as read from the folder now.'''
    fragment = unit_file(mock, name)
    return {'LoadState': 'loaded' if fragment else 'not-found', 'FragmentPath': fragment}


def unit(mock, name):
    return mockobject.objects[mock.units[name]]


def loaded_unit(mock, name):
    if name not in mock.units or unit(mock, name).Get(UNIT_IFACE, 'LoadState') != 'loaded':
        raise dbus.exceptions.DBusException(f'Unit {name} not found.', name='org.freedesktop.systemd1.NoSuchUnit')
    return unit(mock, name)


def valid_name(name):
    if not name.endswith('.service') or '/' in name or len(name) > 255:
        raise dbus.exceptions.DBusException(f'Unit name {name} is not valid.',
                                            name='org.freedesktop.DBus.Error.InvalidArgs')


def run_job(mock, method, name, mode, state_after):
    check(mock, method)
    valid_name(name)
    if mode not in ('replace', 'fail', 'isolate', 'ignore-dependencies', 'ignore-requirements'):
        raise dbus.exceptions.DBusException(f'Job mode {mode} invalid.', name='org.freedesktop.DBus.Error.InvalidArgs')
    target = loaded_unit(mock, name)
    job_id = mock.next_job
    mock.next_job += 2
    job_path = f'{MAIN_OBJ}/job/{job_id}'
    result = mock.job_results.get(method, 'done')

    def finish():
        if result == 'done':
            target.UpdateProperties(UNIT_IFACE, {'ActiveState': state_after})
        elif method == 'StartUnit':
            target.UpdateProperties(UNIT_IFACE, {'ActiveState': 'failed'})
        if mock.subscribed:
            mock.EmitSignal(MAIN_IFACE, 'JobRemoved', 'uoss',
                            [job_id + 1, f'{MAIN_OBJ}/job/{job_id + 1}', 'other.service', 'done'])
            mock.EmitSignal(MAIN_IFACE, 'JobRemoved', 'uoss', [job_id, job_path, name, result])
        return False

    GLib.idle_add(finish)
    return dbus.ObjectPath(job_path)


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='o')
def LoadUnit(self, name):
    check(self, 'LoadUnit')
    valid_name(name)
    if name not in self.units:
        path = unit_path(name)
        self.AddObject(path, UNIT_IFACE,
                       dict(read_unit(self, name), Id=name, ActiveState='inactive', UnitFileState='disabled'), [])
        self.units[name] = path
    return dbus.ObjectPath(self.units[name])


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='')
def Subscribe(self):
    check(self, 'Subscribe')
    self.subscribed = True


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def StartUnit(self, name, mode):
    return run_job(self, 'StartUnit', name, mode, 'active')


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def StopUnit(self, name, mode):
    return run_job(self, 'StopUnit', name, mode, 'inactive')


@dbus.service.method(MAIN_IFACE, in_signature='asbb', out_signature='ba(sss)')
def EnableUnitFiles(self, files, runtime, force):
    check(self, 'EnableUnitFiles')
    changes = []
    for name in files:
        fragment = unit_file(self, name)
        if not fragment:
            raise dbus.exceptions.DBusException(f'Unit file {name} does not exist.',
                                                name='org.freedesktop.DBus.Error.FileNotFound')
        if name in self.units:
            unit(self, name).UpdateProperties(UNIT_IFACE, {'UnitFileState': 'enabled'})
        changes.append(('symlink', WANTS + name, fragment))
    return (True, changes)


@dbus.service.method(MAIN_IFACE, in_signature='asb', out_signature='a(sss)')
def DisableUnitFiles(self, files, runtime):
    check(self, 'DisableUnitFiles')
    for name in files:
        if name in self.units:
            unit(self, name).UpdateProperties(UNIT_IFACE, {'UnitFileState': 'disabled'})
    return [('unlink', WANTS + name, '') for name in files]


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='')
def Reload(self):
    check(self, 'Reload')
    for name in self.units:
        unit(self, name).UpdateProperties(UNIT_IFACE, read_unit(self, name))


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def Refuse(self, method, error):
    self.refusals[method] = error


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def FinishJobs(self, method, result):
    self.job_results[method] = result
