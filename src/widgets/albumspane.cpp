#include "albumspane.h"

#include <QGroupBox>
#include <QHBoxLayout>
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

void AlbumsPane::clearTags()
{
    m_tagsEdit->clear();
}

void AlbumsPane::slotShowTags(const QString &tags)
{
    m_tagsEdit->setPlainText(tags);
}
