export default {
  insertImage: 'Bild einfügen',
  fromUrl: 'Von URL',
  upload: 'Hochladen',
  imageUrl: 'Bild-URL',
  dragDropImage: 'Bild hierher ziehen',
  browseFiles: 'Dateien durchsuchen',
  preview: 'Vorschau',
}
