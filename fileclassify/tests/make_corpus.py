#!/usr/bin/python3
# Writes the classifier's test-time corpus into the folder given: images by Pillow, archives and compressed
# files by their own tools, an ELF program by g++, compound files with macro storages by `gsf createole`, HTML
# and Windows Script files. Any missing tool makes it fail.
import os
import shutil
import subprocess
import sys
import zipfile

from PIL import Image


def run(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd, stdout=subprocess.DEVNULL)


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def images(out):
    picture = Image.new('RGB', (32, 24), (200, 40, 40))
    picture.save(os.path.join(out, 'photo_jfif.jpg'))
    exif = Image.Exif()
    exif[0x010F] = 'Classifier Camera'
    exif_path = os.path.join(out, 'photo_exif.jpg')
    picture.save(exif_path, exif=exif.tobytes())
    # A camera's file: the Exif segment right after the start of image, without Pillow's JFIF segment.
    with open(exif_path, 'rb') as f:
        data = f.read()
    if data[2:4] == b'\xff\xe0':
        data = data[:2] + data[4 + int.from_bytes(data[4:6], 'big'):]
    write(exif_path, data)
    for name in ['image.png', 'image.gif', 'image.bmp', 'image.tif', 'image.webp', 'image.tga']:
        picture.save(os.path.join(out, name))


def archives(out):
    work = os.path.join(out, 'work')
    os.makedirs(work)
    write(os.path.join(work, 'report.txt'), 'quarterly figures\n' * 200)
    run('zip', '-q', '../archive.zip', 'report.txt', cwd=work)
    run('zip', '-q', '-P', 'secret', '../locked.zip', 'report.txt', cwd=work)
    run('7z', 'a', '-bd', '../archive.7z', 'report.txt', cwd=work)
    run('tar', 'cf', '../archive.tar', 'report.txt', cwd=work)
    run('gcab', '-c', '../archive.cab', 'report.txt', cwd=work)
    for tool, extension in [('gzip', 'gz'), ('bzip2', 'bz2'), ('xz', 'xz')]:
        with open(os.path.join(out, 'text.' + extension), 'wb') as f:
            subprocess.run([tool, '-c', os.path.join(work, 'report.txt')], check=True, stdout=f)
    shutil.rmtree(work)


def program(out):
    source = os.path.join(out, 'hello.cpp')
    write(source, '#include <cstdio>\nint answer() { return 42; }\nint main() { std::puts("hello"); }\n')
    run('g++', '-O1', source, '-o', os.path.join(out, 'hello'))
    run('g++', '-O1', '-shared', '-fPIC', source, '-o', os.path.join(out, 'libhello.so'))
    run('g++', '-O1', '-c', source, '-o', os.path.join(out, 'hello.o'))
    os.remove(source)


def packages(out):
    # A macro-enabled workbook as Excel lays it out: its main part's content type says so.
    types = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Override PartName="/xl/workbook.xml" '
             'ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/></Types>')
    with zipfile.ZipFile(os.path.join(out, 'macro.xlsm'), 'w') as package:
        package.writestr('[Content_Types].xml', types)
        package.writestr('xl/workbook.xml', '<workbook/>')
        package.writestr('xl/vbaProject.bin', b'\xd0\xcf\x11\xe0')


def compound(out, name, entries):
    source = os.path.join(out, name + '.src')
    for entry, content in entries.items():
        path = os.path.join(source, entry)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path, content)
    tops = sorted({os.path.join(source, entry.split('/')[0]) for entry in entries})
    run('gsf', 'createole', os.path.join(out, name), *tops)
    shutil.rmtree(source)


def documents(out):
    fib = bytes([0xEC, 0xA5]) + bytes(62)
    compound(out, 'vba.doc', {'WordDocument': fib, 'Macros/VBA/dir': b'\x01\x02', 'Macros/PROJECT': b'ID="{1}"'})
    biff = bytes([0x09, 0x08, 0x10, 0x00]) + bytes(16) + bytes([0x0A, 0x00, 0x00, 0x00])
    compound(out, 'vba.xls', {'Workbook': biff,
                              '_VBA_PROJECT_CUR/PROJECT': 'ID="{2}"\r\nDocument=ThisWorkbook/&H00000000\r\n'
                                                          'Module=Module1\r\n',
                              '_VBA_PROJECT_CUR/VBA/dir': b'\x01'})
    write(os.path.join(out, 'page.hta'),
          '<html>\n<head>\n<title>Tool</title>\n<HTA:APPLICATION ID="tool" APPLICATIONNAME="Tool">\n</head>\n'
          '<body>Run me</body>\n</html>\n')
    write(os.path.join(out, 'script.html'),
          '<html>\n<head>\n<script language="JavaScript">\ndocument.write("hi");\n</script>\n</head>\n</html>\n')
    write(os.path.join(out, 'job.wsf'),
          '<job id="main">\n<script language="VBScript">\nWScript.Echo "hi"\n</script>\n</job>\n')


if __name__ == '__main__':
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    images(target)
    archives(target)
    program(target)
    packages(target)
    documents(target)
