#!/usr/bin/env python3
"""Prints a digest of what a rectangle of the X screen (DISPLAY) shows now: two digests differ
when anything in it was repainted differently. Reads the root window with XGetImage through
ctypes, so it needs only Xlib. Usage: xregion.py X Y WIDTH HEIGHT"""
import ctypes
import ctypes.util
import hashlib
import sys


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixel data and its row length.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def main():
    x, y, w, h = (int(v) for v in sys.argv[1:5])
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, w, h, all_planes, z_pixmap)
    if not image:
        sys.exit("cannot read the screen there")
    data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
    print(hashlib.md5(data).hexdigest())


if __name__ == "__main__":
    main()
