export default {
  insertImage: 'Insert Image',
  fromUrl: 'From URL',
  upload: 'Upload',
  imageUrl: 'Image URL',
  dragDropImage: 'Drag and drop an image here',
  browseFiles: 'Browse files',
  preview: 'Preview',
}
