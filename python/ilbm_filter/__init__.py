"""IFF ILBM pictures through the ilbm-filter module.

Importing the package registers its Pillow plugin, so that Image.open("x.iff") and
Image.save("x.iff") work. The module and the kernel it was built with are in lib/.
"""
from ._module import IlbmError, RESULT_TEXTS, result_text
from ._pages import Page, PageInfo, describe, pages, read_page
from ._save import delete_page, save_page
from ._source import IlbmWarning
from . import pillow_plugin

__all__ = ["IlbmError", "IlbmWarning", "Page", "PageInfo", "RESULT_TEXTS", "delete_page",
           "describe", "pages", "read_page", "result_text", "save_page"]

pillow_plugin.register()
