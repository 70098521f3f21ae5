/*
 * Builds the window's left pane: the album tree above a read-only, height-capped text box. The box
 * shows whatever tags the tree reports through signalShowTags, and clearTags empties it. setShown
 * also gives the pane a width again when it is shown inside a splitter that had squeezed it to
 * zero.
 */
#include "albumspane.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "widgets/albumstree.h"

AlbumsPane::AlbumsPane(QWidget *parent) : QWidget(parent), m_tree(new AlbumsTree(this))
{
    setObjectName(QStringLiteral("albumsPane"));
    auto *tagsBox = new QGroupBox(tr("Album tags"), this);
    tagsBox->setMaximumHeight(80);
    m_tagsEdit = new QTextEdit(tagsBox);
    m_tagsEdit->setObjectName(QStringLiteral("albumTagsEdit"));
    m_tagsEdit->setReadOnly(true);
    auto *tagsLayout = new QHBoxLayout(tagsBox);
    tagsLayout->addWidget(m_tagsEdit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    layout->addWidget(tagsBox);

    connect(m_tree, &AlbumsTree::signalShowTags, this, &AlbumsPane::slotShowTags);
}

void AlbumsPane::setShown(bool show)
{
    setVisible(show);
    // A pane that was hidden when the splitter was laid out comes back with no width at all.
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (!show || !splitter || !splitter->isVisible())
        return;
    QList<int> sizes = splitter->sizes();
    const int index = splitter->indexOf(this);
    // Only a pane squeezed to zero is resized, and only when there is a neighbour to take the
    // width from. For example, sizes {0, 900} with a size hint under 220 become {220, 680}.
    if (index < 0 || sizes.value(index) != 0 || sizes.size() < 2)
        return;
    const int width = qMax(sizeHint().width(), 220);
    const int other = index == 0 ? 1 : 0;
    sizes[index] = width;
    // The neighbour never goes below zero. If the new sizes no longer add up to the splitter's
    // width, QSplitter shares the difference out again by the sizes' proportions.
    sizes[other] = qMax(0, sizes[other] - width);
    splitter->setSizes(sizes);
}

void AlbumsPane::clearTags()
{
    m_tagsEdit->clear();
}

void AlbumsPane::slotShowTags(const QString &tags)
{
    m_tagsEdit->setPlainText(tags);
}
