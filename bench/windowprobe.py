#!/usr/bin/env python3
"""Starts one program and watches it from outside, the same way for any program:

  window_ms  from the start of the process to the first map of a top-level
             window (not override-redirect) whose _NET_WM_PID is the process,
             seen as a MapNotify on the X server's root window (no window
             manager runs on the bench's Xvfb, so a map is not delayed by one)
  idle_ms    from the start to the last busy moment after the window; quiet means
             under 0.5 ms of CPU (all its threads, /proc/PID/task/*/schedstat)
             in each 10 ms for 300 ms on end; -1 when not quiet before give-up
  rss2_kib   resident memory 2 s after the window (VmRSS)
  idle_kib   resident memory once quiet (-1 when never quiet)

and prints them on one line, then closes the window (WM_DELETE_WINDOW) and,
if the process has not ended within 3 s, stops it (SIGTERM, SIGKILL after
3 s, when closing its window did not end it). A program that shows no window within the give-up time prints -1s.

  windowprobe.py GIVE_UP_SECONDS PROGRAM [ARGUMENTS...]
"""

import ctypes
import ctypes.util
import os
import select
import signal
import subprocess
import sys
import time

MAP_NOTIFY = 19
CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
XA_CARDINAL = 6
QUIET_CPU_NS = 500_000
QUIET_FOR_NS = 300_000_000
SAMPLE_S = 0.010
RSS_AFTER_NS = 2_000_000_000

xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
xlib.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
    ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]

# A window may be gone by the time its property is asked for: ignore X errors.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: 0)
xlib.XSetErrorHandler(ERROR_HANDLER)


def window_pid(display, window, pid_atom):
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    status = xlib.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, XA_CARDINAL,
                                     ctypes.byref(actual_type), ctypes.byref(actual_format),
                                     ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data))
    if status != 0 or not data.value:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
    xlib.XFree(data)
    return pid


def cpu_ns(pid):
    """CPU of the process's live threads, and their ids."""
    total, tids = 0, set()
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
                tids.add(tid)
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        pass
    return total, tids


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def close_window(display, window):
    """Asks the window to close, as a window manager's close button does."""
    protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    message = ClientMessage(type=CLIENT_MESSAGE, window=window, message_type=protocols,
                            format=32)
    message.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    xlib.XSendEvent(display, window, 0, 0, ctypes.byref(message))
    xlib.XSync(display, 0)


def stop(child, display=None, window=None):
    """Closes the window (so that the program ends as after a user's close, leaving
    its files as it would), then SIGTERM after 3 s and SIGKILL 3 s later."""
    if window is not None:
        close_window(display, window)
        try:
            child.wait(timeout=3)
            return
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(child.pid, signal.SIGTERM)
        child.wait(timeout=3)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
    except ProcessLookupError:
        pass


def main():
    give_up_ns = int(float(sys.argv[1]) * 1e9)
    command = sys.argv[2:]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("windowprobe: no X display")
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    xlib.XSync(display, 0)
    pid_atom = xlib.XInternAtom(display, b"_NET_WM_PID", 0)
    fd = xlib.XConnectionNumber(display)
    event = (ctypes.c_long * 24)()

    start = time.monotonic_ns()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    mapped = None
    while mapped is None and time.monotonic_ns() - start < give_up_ns:
        if child.poll() is not None:
            break
        select.select([fd], [], [], SAMPLE_S)
        while xlib.XPending(display):
            xlib.XNextEvent(display, event)
            # XMapEvent: type, serial, send_event, display, event, window, override_redirect
            if event[0] & 0xFFFFFFFF != MAP_NOTIFY or event[6] & 0xFFFFFFFF:
                continue
            if window_pid(display, event[5], pid_atom) == child.pid:
                mapped = time.monotonic_ns()
                window = event[5]
                break
    if mapped is None:
        stop(child)
        print("-1 -1 -1 -1")
        return

    last_cpu, last_tids = cpu_ns(child.pid)
    last_busy = mapped
    idle = None
    rss2 = idle_rss = -1
    while child.poll() is None:
        time.sleep(SAMPLE_S)
        now = time.monotonic_ns()
        cpu, tids = cpu_ns(child.pid)
        if cpu - last_cpu > QUIET_CPU_NS or not last_tids <= tids:
            last_busy = now
        last_cpu, last_tids = cpu, tids
        if rss2 < 0 and now - mapped >= RSS_AFTER_NS:
            rss2 = rss_kib(child.pid)
        if idle is None and now - last_busy >= QUIET_FOR_NS:
            idle = last_busy
            idle_rss = rss_kib(child.pid)
        if (idle is not None and rss2 >= 0) or now - start >= give_up_ns:
            break
    stop(child, display, window)
    ms = lambda t: (t - start) // 1_000_000 if t is not None else -1
    print(ms(mapped), ms(idle), rss2, idle_rss)


main()
